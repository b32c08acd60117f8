/*
 * Writes and reads the mesh file: a magic word, a material count and the material records, a chunk
 * count and the chunk records, all little-endian. The writer numbers the materials, checks the
 * whole mesh with the same rules the reader applies, builds the file in memory and hands it to an
 * atomic write. The reader runs a Decoder over a ByteSource, sets each count against the bytes
 * left before it allocates, checks each chunk with chunkFault and refuses trailing bytes. On any
 * failure the mesh is emptied and the message recorded.
 */
#include "Engine/MeshBinary.h"

#include "Engine/ByteSource.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace tamblin::engine {
namespace {

// The file is little-endian; a big-endian host swaps every value.
template <class T> void fromLittleEndian(T* values, size_t count)
{
    // if constexpr drops the loop entirely on a little-endian host.
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < count; ++i) {
            unsigned char bytes[sizeof(T)];
            std::memcpy(bytes, &values[i], sizeof(T));
            std::reverse(bytes, bytes + sizeof(T));
            std::memcpy(&values[i], bytes, sizeof(T));
        }
    } else {
        (void)values;
        (void)count;
    }
}

// Smallest records the file can hold: two empty strings and five colours'
// worth of floats; four counts and one triangle (of one vertex at least).
constexpr uint64_t kMinMaterialRecord = 4 + 4 + 4 * 4 * 4 + 4;
// Four counts are 16 bytes; a triangle of three 16-bit indices is 6, one vertex's position 12 and
// its texture coordinate 8, so 42 bytes.
constexpr uint64_t kMinChunkRecord = 4 * 4 + 3 * 2 + 12 + 8;

// The largest of the indices. A maximum over the whole array vectorises,
// where a search that stops early would not; 32 running maxima keep several
// vector registers busy instead of one waiting on itself.
uint16_t largestIndex(const uint16_t* indices, size_t count)
{
    constexpr size_t kLanes = 32;
    std::array<uint16_t, kLanes> lanes{};
    size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (size_t k = 0; k < kLanes; ++k)
            lanes[k] = indices[i + k] > lanes[k] ? indices[i + k] : lanes[k];
    // Under 32 indices every lane stays zero and the tail loop does all the work; no indices at
    // all give 0, and chunkFault turns away an empty chunk before it looks at that value.
    uint16_t largest = *std::max_element(lanes.begin(), lanes.end());
    for (; i < count; ++i)
        largest = std::max(largest, indices[i]);
    return largest;
}

// The rules a chunk must keep to be drawn safely, `largest` being its
// largest index; the writer and the reader share them so that whatever is
// written can be read back.
const char* chunkFault(const MeshChunk& chunk, size_t materialCount, uint16_t largest)
{
    if (chunk.indices.empty())
        return "Msh : chunk without triangles";
    if (chunk.indexCount() % 3 != 0)
        return "Msh : index count is not a multiple of 3";
    if (chunk.vertexCount() > kMshMaxChunkVertices || chunk.positions.size() % 3 != 0)
        return "Msh : chunk has too many vertices";
    if (chunk.texCount() != chunk.vertexCount() || chunk.texcoords.size() % 2 != 0)
        return "Msh : texture coordinate count differs from vertex count";
    if (chunk.materialIndex >= materialCount)
        return "Msh : material index out of range";
    // vertexCount is at most the chunk limit, so an index below it addresses a stored vertex.
    if (largest >= chunk.vertexCount())
        return "Msh : index out of range";
    return nullptr;
}

const char* stringFault(const std::string& text)
{
    // The stored length counts the terminating zero, so a name of the maximum length would not
    // fit.
    if (text.size() + 1 > kMshMaxStringBytes)
        return "Msh : name or path too long";
    if (text.find('\0') != std::string::npos)
        return "Msh : name or path holds a zero byte";
    return nullptr;
}

class Decoder {
public:
    Decoder(Mesh& mesh, ByteSource& in) : m_mesh(mesh), m_in(in) { }

    // Answers the failure message, or nullptr when the whole file was read.
    const char* run()
    {
        uint32_t magic = 0;
        if (!readU32(magic))
            return "Msh : file too short";
        if (magic != kMshMagic)
            return "Msh : not a mesh file";
        uint32_t materialCount = 0;
        // The product is 64-bit, so a forged count cannot wrap; 1000 materials need at least
        // 76,000 bytes left, and a count the file cannot hold fails before any record is read.
        if (!readU32(materialCount) || materialCount * kMinMaterialRecord > m_in.remaining())
            return "Msh : material count exceeds the file";
        for (uint32_t i = 0; i < materialCount; ++i)
            if (const char* fault = readMaterial(int32_t(i)))
                return fault;
        uint32_t chunkCount = 0;
        // Only materials have been read so far, so each chunk is still checked against the bytes
        // that follow.
        if (!readU32(chunkCount) || chunkCount * kMinChunkRecord > m_in.remaining())
            return "Msh : chunk count exceeds the file";
        for (uint32_t i = 0; i < chunkCount; ++i)
            if (const char* fault = readChunk())
                return fault;
        // A file whose counts are too small would otherwise load with part of its data ignored.
        if (m_in.remaining() != 0)
            return "Msh : unexpected bytes after the last chunk";
        return nullptr;
    }

private:
    bool readU32(uint32_t& value)
    {
        if (!m_in.read(&value, sizeof value))
            return false;
        fromLittleEndian(&value, 1);
        return true;
    }

    // Reads straight into the final array, which resize leaves unzeroed.
    template <class Vector> bool readArray(Vector& values, uint64_t count)
    {
        using T = typename Vector::value_type;
        // The check comes before resize so that a forged count never allocates more than the file
        // can fill.
        if (count * sizeof(T) > m_in.remaining())
            return false;
        values.resize(size_t(count));
        if (!m_in.read(values.data(), values.size() * sizeof(T)))
            return false;
        fromLittleEndian(values.data(), values.size());
        return true;
    }

    const char* readString(std::string& text)
    {
        uint32_t length = 0;
        if (!readU32(length))
            return "Msh : truncated material";
        if (length > kMshMaxStringBytes)
            return "Msh : name or path too long";
        // The length was bounded just above, so the stack buffer always holds it; a length of 0
        // reads nothing.
        char bytes[kMshMaxStringBytes];
        if (!m_in.read(bytes, length))
            return "Msh : truncated material";
        if (length == 0) {
            text.clear();
            return nullptr;
        }
        // "wood" is stored with length 5 and its zero last; a zero anywhere earlier is refused,
        // and a length of 1 gives an empty string just as 0 does.
        if (bytes[length - 1] != '\0' || std::memchr(bytes, '\0', length - 1))
            return "Msh : name or path not ended by its zero";
        text.assign(bytes, length - 1);
        return nullptr;
    }

    const char* readMaterial(int32_t index)
    {
        Material material;
        material.index = index;
        if (const char* fault = readString(material.name))
            return fault;
        if (const char* fault = readString(material.texturePath))
            return fault;
        // Four colours of four floats in the order diffuse, ambient, specular, emission, then
        // shininess.
        float values[17];
        if (!m_in.read(values, sizeof values))
            return "Msh : truncated material";
        fromLittleEndian(values, 17);
        Rgba* colours[] = {&material.diffuse, &material.ambient, &material.specular, &material.emission};
        for (size_t c = 0; c < 4; ++c)
            std::copy_n(values + c * 4, 4, colours[c]->begin());
        material.shininess = values[16];
        m_mesh.materials.push_back(std::move(material));
        return nullptr;
    }

    // The indices in pieces small enough to be still in the cache when
    // their largest is sought right after the read: the check then costs
    // next to nothing beside the read.
    bool readIndices(UninitializedVector<uint16_t>& indices, uint64_t count, uint16_t& largest)
    {
        constexpr size_t kPiece = 64 * 1024;
        // The whole count is checked first, so a short file fails before the array is sized.
        if (count * sizeof(uint16_t) > m_in.remaining())
            return false;
        indices.resize(size_t(count));
        largest = 0;
        for (size_t at = 0; at < indices.size(); at += kPiece) {
            const size_t piece = std::min(kPiece, indices.size() - at);
            if (!m_in.read(indices.data() + at, piece * sizeof(uint16_t)))
                return false;
            fromLittleEndian(indices.data() + at, piece);
            // The largest index runs across all pieces, so chunkFault sees the largest of the
            // chunk.
            largest = std::max(largest, largestIndex(indices.data() + at, piece));
        }
        return true;
    }

    const char* readChunk()
    {
        MeshChunk chunk;
        uint32_t count = 0;
        uint16_t largest = 0;
        // A chunk record holds, in order: index count and indices, vertex count and positions,
        // texture coordinate count and coordinates, then the material index.
        if (!readU32(count) || !readIndices(chunk.indices, count, largest))
            return "Msh : index count exceeds the file";
        // The limit is checked before the multiplication, so a huge count never reaches readArray.
        if (!readU32(count) || count > kMshMaxChunkVertices || !readArray(chunk.positions, uint64_t(count) * 3))
            return "Msh : vertex count exceeds the file or the chunk limit";
        if (!readU32(count) || count > kMshMaxChunkVertices || !readArray(chunk.texcoords, uint64_t(count) * 2))
            return "Msh : texture coordinate count exceeds the file or the chunk limit";
        if (!readU32(chunk.materialIndex))
            return "Msh : truncated chunk";
        // All materials come before any chunk, so the material count here is final.
        if (const char* fault = chunkFault(chunk, m_mesh.materials.size(), largest))
            return fault;
        m_mesh.chunks.push_back(std::move(chunk));
        return nullptr;
    }

    Mesh& m_mesh;
    ByteSource& m_in;
};

bool decode(Mesh& mesh, ByteSource& in)
{
    // The mesh is emptied first; on failure it is emptied again so no partial materials or chunks
    // stay, and only then is the message recorded, since Free keeps failures.
    mesh.Free();
    if (const char* fault = Decoder(mesh, in).run()) {
        mesh.Free();
        mesh.fail(fault);
        return false;
    }
    return true;
}

template <class T> void append(std::string& bytes, const T* values, size_t count)
{
    const size_t at = bytes.size();
    bytes.resize(at + count * sizeof(T));
    std::memcpy(bytes.data() + at, values, count * sizeof(T));
    // Only the copied bytes are swapped; the caller's values stay in host order.
    fromLittleEndian(reinterpret_cast<T*>(bytes.data() + at), count);
}

void appendU32(std::string& bytes, uint32_t value) { append(bytes, &value, 1); }

void appendString(std::string& bytes, const std::string& text)
{
    // An empty string is written as length 0 with no bytes; any other carries its terminating
    // zero, as readString expects.
    if (text.empty()) {
        appendU32(bytes, 0);
        return;
    }
    appendU32(bytes, uint32_t(text.size() + 1));
    bytes.append(text.c_str(), text.size() + 1);
}

const char* meshFault(const Mesh& mesh)
{
    for (const Material& material : mesh.materials)
        for (const std::string* text : {&material.name, &material.texturePath})
            if (const char* fault = stringFault(*text))
                return fault;
    for (const MeshChunk& chunk : mesh.chunks)
        if (const char* fault
            = chunkFault(chunk, mesh.materials.size(), largestIndex(chunk.indices.data(), chunk.indices.size())))
            return fault;
    return nullptr;
}

} // namespace

bool EncodeBinary(Mesh& mesh, std::string& bytes)
{
    bytes.clear();
    // The reader sets each index to the record's position, so renumbering makes the mesh equal to
    // what reading the file back gives.
    for (size_t i = 0; i < mesh.materials.size(); ++i)
        mesh.materials[i].index = int32_t(i);
    if (const char* fault = meshFault(mesh)) {
        mesh.fail(fault);
        return false;
    }
    // 12 bytes for the magic word and two counts, 16 for each chunk's four counts. Each empty
    // string is counted one byte over: one material "a" without a texture and one chunk of 3
    // indices and 3 vertices reserve 173 bytes for a file of 172.
    size_t size = 12 + mesh.materials.size() * kMinMaterialRecord + mesh.chunks.size() * 16;
    for (const Material& m : mesh.materials)
        size += m.name.size() + m.texturePath.size() + 2;
    for (const MeshChunk& c : mesh.chunks)
        size += c.indices.size() * 2 + (c.positions.size() + c.texcoords.size()) * 4;
    bytes.reserve(size);

    appendU32(bytes, kMshMagic);
    appendU32(bytes, uint32_t(mesh.materials.size()));
    for (const Material& m : mesh.materials) {
        appendString(bytes, m.name);
        appendString(bytes, m.texturePath);
        for (const Rgba* colour : {&m.diffuse, &m.ambient, &m.specular, &m.emission})
            append(bytes, colour->data(), 4);
        append(bytes, &m.shininess, 1);
    }
    appendU32(bytes, uint32_t(mesh.chunks.size()));
    for (const MeshChunk& c : mesh.chunks) {
        appendU32(bytes, c.indexCount());
        append(bytes, c.indices.data(), c.indices.size());
        appendU32(bytes, c.vertexCount());
        append(bytes, c.positions.data(), c.positions.size());
        appendU32(bytes, c.texCount());
        append(bytes, c.texcoords.data(), c.texcoords.size());
        appendU32(bytes, c.materialIndex);
    }
    return true;
}

bool WriteBinary(Mesh& mesh, const std::string& path)
{
    std::string bytes;
    if (!EncodeBinary(mesh, bytes))
        return false;
    std::string error;
    // The file is written as a whole with mode 0644, or not at all; the platform's error text goes
    // into the message.
    if (!platform::atomic_file::write(path, bytes, 0644, &error)) {
        mesh.fail("Msh : cannot write " + path + ": " + error);
        return false;
    }
    return true;
}

bool ReadBinary(Mesh& mesh, const std::string& path)
{
    // Failures are cleared here and not in decode, because decode's Free keeps them.
    mesh.failures.clear();
    FileByteSource in(path);
    // A missing file and one that is not a regular file both end here.
    if (!in.isOpen()) {
        mesh.Free();
        mesh.fail("Msh : cannot open " + path);
        return false;
    }
    return decode(mesh, in);
}

bool DecodeBinary(Mesh& mesh, std::string_view bytes)
{
    mesh.failures.clear();
    MemoryByteSource in(bytes);
    return decode(mesh, in);
}

} // namespace tamblin::engine
