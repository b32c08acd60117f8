#include "Engine/ParserOBJ.h"

#include "Engine/FaceLine.h"
#include "Engine/LineScan.h"
#include "Engine/PlainLine.h"
#include "Engine/SentinelCursor.h"
#include "Engine/TextLines.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace tamblin::engine {
namespace {

static_assert(TextLines::kReadablePastBlock >= SentinelCursor::kPadding);
static_assert(TextLines::kReadablePastBlock >= PlainLine::kWindow);

// Groups by name, in the order of first use. The group list wants the
// reverse (each new group goes to the front).
struct GroupTable {
    std::vector<FaceGroup> byFirstUse;
    std::unordered_map<std::string, size_t> index;

    size_t select(std::string_view name)
    {
        const auto [it, added] = index.try_emplace(std::string(name), byFirstUse.size());
        if (added)
            byFirstUse.push_back(FaceGroup{std::string(name), 0, 0, {}});
        return it->second;
    }
};

// "v", "vt" and "vn" lines: the keyword, then `count` numbers as "%f" reads
// them.
template <class Cursor> bool readNumbers(Cursor& cursor, float* values, int count)
{
    for (int k = 0; k < count; ++k)
        if (!cursor.readFloat(values[k]))
            return false;
    return true;
}

// The material file must lie in the mesh's folder: a chain of "../" could
// otherwise name any file of the machine, a device among them.
bool loadMaterialLibrary(Mesh& mesh)
{
    const auto path = platform::paths::resolveInside(mesh.parse.directory, mesh.parse.mtllib);
    if (!path) {
        mesh.fail("Mtl : " + mesh.parse.mtllib + " is outside the mesh folder");
        return false;
    }
    return ParserOBJ::LoadMat(mesh, *path);
}

// One pass over the file. Two kinds of failure keep their old order: a
// broken structure (mtllib or usemtl that do not read, a face before any
// usemtl, a material file that cannot be read) ends the reading at once and
// fails the load as "first pass" wherever it lies; a data line that does not
// read (v, vt, vn, f) fails it as a bad line only when the structure of the
// whole file is sound, so after one the rest of the file is still checked
// for structure, though no longer read.
class SinglePass {
public:
    explicit SinglePass(Mesh& mesh) : m_mesh(mesh) { }

    bool dataFailed() const { return m_dataFailed; }

    // The lines of one block (each ends with "\n"); false once the
    // structure is broken.
    bool readBlock(const char* at, const char* end)
    {
        while (at < end) {
            if (!m_dataFailed && readCommonLine(at, end))
                continue;
            const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
            if (!readLine(TextLines::cText(std::string_view(at, size_t(newline - at)))))
                return false;
            at = newline + 1;
        }
        return true;
    }

    // Hands the groups over, newest first, each with its material.
    void finish()
    {
        ParseState& parse = m_mesh.parse;
        parse.normalCount = m_normals;
        parse.groups.clear();
        for (auto it = m_groups.byFirstUse.rbegin(); it != m_groups.byFirstUse.rend(); ++it) {
            FaceGroup& group = parse.groups.emplace_back(std::move(*it));
            group.faceCount = uint32_t(group.faces.size());
            const auto named = std::find_if(m_mesh.materials.begin(), m_mesh.materials.end(),
                                            [&](const Material& m) { return m.name == group.name; });
            group.materialIndex = named == m_mesh.materials.end() ? 0 : int32_t(named - m_mesh.materials.begin());
        }
    }

private:
    // The lines that fill a large file, in their usual forms, read where
    // they lie: answers false, having changed nothing, for any line readLine
    // must read.
    bool readCommonLine(const char*& at, const char* end)
    {
        ParseState& parse = m_mesh.parse;
        const char* next = nullptr;
        if (at[0] == 'f') {
            if (m_current == kNoGroup)
                return false;
            Face face;
            next = PlainLine::readFace(at + 1, face.data());
            if (!next) {
                SentinelCursor cursor(at, end);
                if (!readFaceWith(cursor, face) || cursor.unsure())
                    return false;
                next = cursor.nextLine();
            }
            m_groups.byFirstUse[m_current].faces.push(face);
        } else if (at[0] == 'v' && at[1] == ' ') {
            Position position;
            next = readNumberLine<3, true>(at, 1, end, position.data());
            if (!next)
                return false;
            parse.positions.push(position);
        } else if (at[0] == 'v' && at[1] == 't') {
            Texcoord texcoord;
            next = readNumberLine<2, true>(at, 2, end, texcoord.data());
            if (!next)
                return false;
            parse.texcoords.push(texcoord);
        } else if (at[0] == 'v' && at[1] == 'n') {
            // Normals are counted, not kept: a plain line's are only checked.
            Position normal;
            next = readNumberLine<3, false>(at, 2, end, normal.data());
            if (!next)
                return false;
            ++m_normals;
        } else {
            return false;
        }
        at = next;
        return true;
    }

    // The numbers of a "v", "vt" or "vn" line whose keyword is `keyword`
    // bytes long: in one look where the line is plain (PlainLine), else
    // through the cursor. Answers the next line's start, or nullptr for a
    // line the full scan must read.
    template <int kCount, bool kWantValues>
    static const char* readNumberLine(const char* at, size_t keyword, const char* end, float* values)
    {
        if (const char* next = PlainLine::readNumbers<kCount, kWantValues>(at + keyword, values))
            return next;
        SentinelCursor cursor(at + 2, end);
        return readNumbers(cursor, values, kCount) ? cursor.nextLine() : nullptr;
    }

    // Any line, in full; false when the structure is broken.
    bool readLine(std::string_view line)
    {
        if (line.empty())
            return true;
        ScanValues values;
        switch (line[0]) {
        case 'm':
            if (scanLine(line, "mtllib%s", values) != 1)
                return false;
            m_mesh.parse.mtllib = std::string(values.words[0]);
            return loadMaterialLibrary(m_mesh);
        case 'u':
            if (scanLine(line, "usemtl%s", values) != 1)
                return false;
            m_current = m_groups.select(values.words[0]);
            return true;
        case 'f': {
            if (m_current == kNoGroup) {
                m_mesh.fail(kMaterialIsNull);
                return false;
            }
            Face face;
            if (m_dataFailed)
                return true;
            if (readFaceLine(line, face))
                m_groups.byFirstUse[m_current].faces.push(face);
            else
                m_dataFailed = true;
            return true;
        }
        case 'v':
            if (!m_dataFailed)
                m_dataFailed = !readNumberLine(line);
            return true;
        default:
            return true;
        }
    }

    bool readNumberLine(std::string_view line)
    {
        if (line.size() < 2)
            return true;
        ScanCursor cursor(line, 2);
        float values[3];
        switch (line[1]) {
        case ' ':
            if (!readNumbers(cursor, values, 3))
                return false;
            m_mesh.parse.positions.push({values[0], values[1], values[2]});
            return true;
        case 't':
            if (!readNumbers(cursor, values, 2))
                return false;
            m_mesh.parse.texcoords.push({values[0], values[1]});
            return true;
        case 'n':
            if (!readNumbers(cursor, values, 3))
                return false;
            ++m_normals;
            return true;
        default:
            return true;
        }
    }

    static constexpr size_t kNoGroup = std::numeric_limits<size_t>::max();

    Mesh& m_mesh;
    GroupTable m_groups;
    size_t m_current = kNoGroup;
    uint32_t m_normals = 0;
    bool m_dataFailed = false;
};

} // namespace

std::string ParserOBJ::meshDirectory(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        return path.substr(0, slash + 1);
    // Only a drive prefix, or nothing at all.
    if (path.size() >= 2 && path[1] == ':')
        return path.substr(0, 2);
    return {};
}

bool ParserOBJ::Load(Mesh& mesh, const std::string& path)
{
    mesh.Free();
    mesh.failures.clear();
    TextLines lines(path);
    if (!lines.isOpen()) {
        mesh.fail("Obj : cannot open " + path);
        return false;
    }
    mesh.parse.directory = meshDirectory(path);

    // Lines that do not begin with a keyword the reader reads (m, u, f, v)
    // are ignored, however long.
    lines.setIgnoredLineTest([](std::string_view head) { return head.empty() || std::strchr("mufv", head[0]) == nullptr; });
    SinglePass pass(mesh);
    if (!lines.forEachBlock([&](const char* begin, const char* end) { return pass.readBlock(begin, end); })) {
        mesh.fail(kFirstPassFailed);
        if (!lines.failure().empty())
            mesh.fail("Obj : " + path + ": " + lines.failure());
        mesh.Free();
        return false;
    }
    if (pass.dataFailed()) {
        mesh.fail(kLineNotRead);
        mesh.Free();
        return false;
    }
    pass.finish();
    return true;
}

} // namespace tamblin::engine
