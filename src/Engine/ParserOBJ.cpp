#include "Engine/ParserOBJ.h"

#include "Engine/FaceLine.h"
#include "Engine/LineScan.h"
#include "Engine/TextLines.h"
#include "platform/Paths.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace tamblin::engine {
namespace {

struct Counts {
    uint32_t positions = 0;
    uint32_t normals = 0;
    uint32_t texcoords = 0;
};

// Groups by name; `order` is the order of first use. The group list wants
// the reverse (each new group goes to the front).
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

constexpr size_t kNoGroup = std::numeric_limits<size_t>::max();

// "v", "vt" and "vn" lines: the keyword, then `count` numbers as "%f" reads
// them.
bool readNumbers(std::string_view line, size_t keywordLength, float* values, int count)
{
    ScanCursor cursor(line, keywordLength);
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

bool firstPass(Mesh& mesh, TextLines& lines, Counts& counts, GroupTable& groups)
{
    size_t current = kNoGroup;
    bool ok = true;
    const bool completed = lines.forEach([&](std::string_view line) {
        if (line.empty())
            return true;
        ScanValues values;
        switch (line[0]) {
        case 'm':
            if (scanLine(line, "mtllib%s", values) != 1) {
                ok = false;
                break;
            }
            mesh.parse.mtllib = std::string(values.words[0]);
            ok = loadMaterialLibrary(mesh);
            break;
        case 'u':
            if (scanLine(line, "usemtl%s", values) != 1) {
                ok = false;
                break;
            }
            current = groups.select(values.words[0]);
            break;
        case 'f':
            if (current == kNoGroup) {
                mesh.fail(kMaterialIsNull);
                ok = false;
                break;
            }
            ++groups.byFirstUse[current].faceCount;
            break;
        case 'v':
            if (line.size() > 1) {
                if (line[1] == 't')
                    ++counts.texcoords;
                else if (line[1] == 'n')
                    ++counts.normals;
                else if (line[1] == ' ')
                    ++counts.positions;
            }
            break;
        default:
            break;
        }
        return ok;
    });
    return ok && completed;
}

void prepareArrays(Mesh& mesh, const Counts& counts, GroupTable& groups)
{
    ParseState& parse = mesh.parse;
    parse.positions.resize(size_t(counts.positions) * 3);
    parse.texcoords.resize(size_t(counts.texcoords) * 2);
    parse.normalCount = counts.normals;
    parse.groups.clear();
    for (auto it = groups.byFirstUse.rbegin(); it != groups.byFirstUse.rend(); ++it)
        parse.groups.push_back(std::move(*it));
    groups.index.clear();
    for (size_t g = 0; g < parse.groups.size(); ++g) {
        FaceGroup& group = parse.groups[g];
        groups.index.emplace(group.name, g);
        group.faces.expect(group.faceCount);
        const auto named
            = std::find_if(mesh.materials.begin(), mesh.materials.end(), [&](const Material& m) { return m.name == group.name; });
        group.materialIndex = named == mesh.materials.end() ? 0 : int32_t(named - mesh.materials.begin());
    }
}

bool secondPass(Mesh& mesh, TextLines& lines, const GroupTable& groups)
{
    ParseState& parse = mesh.parse;
    size_t positions = 0, texcoords = 0, normals = 0;
    FaceGroup* current = nullptr;
    bool ok = true;
    // Counts come from the first pass; a file that changed in between must
    // not write past them.
    const auto lineFailed = [&] {
        mesh.fail(kLineNotRead);
        ok = false;
    };
    const bool completed = lines.forEach([&](std::string_view line) {
        if (line.empty())
            return true;
        switch (line[0]) {
        case 'v':
            if (line.size() < 2)
                break;
            if (line[1] == ' ') {
                if (positions == parse.positionCount() || !readNumbers(line, 1, &parse.positions[positions * 3], 3))
                    return lineFailed(), false;
                ++positions;
            } else if (line[1] == 't') {
                if (texcoords == parse.texcoordCount() || !readNumbers(line, 2, &parse.texcoords[texcoords * 2], 2))
                    return lineFailed(), false;
                ++texcoords;
            } else if (line[1] == 'n') {
                float normal[3];
                if (normals == parse.normalCount || !readNumbers(line, 2, normal, 3))
                    return lineFailed(), false;
                ++normals;
            }
            break;
        case 'u': {
            ScanValues values;
            if (scanLine(line, "usemtl%s", values) != 1)
                return lineFailed(), false;
            const auto found = groups.index.find(std::string(values.words[0]));
            if (found == groups.index.end())
                return lineFailed(), false;
            current = &parse.groups[found->second];
            break;
        }
        case 'f': {
            if (!current) {
                mesh.fail(kMaterialIsNull);
                return ok = false;
            }
            Face face;
            if (!readFaceLine(line, face) || current->faces.size() == current->faceCount)
                return lineFailed(), false;
            current->faces.push(face);
            break;
        }
        default:
            break;
        }
        return true;
    });
    return ok && completed;
}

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

    Counts counts;
    GroupTable groups;
    if (!firstPass(mesh, lines, counts, groups)) {
        mesh.fail(kFirstPassFailed);
        mesh.Free();
        return false;
    }
    prepareArrays(mesh, counts, groups);
    if (!secondPass(mesh, lines, groups)) {
        if (mesh.failures.empty())
            mesh.fail(kLineNotRead);
        mesh.Free();
        return false;
    }
    return true;
}

} // namespace tamblin::engine
