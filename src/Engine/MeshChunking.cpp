#include "Engine/MeshChunking.h"

#include "Engine/ParserOBJ.h"

namespace tamblin::engine {
namespace {

// Hands out chunk vertex numbers in order of first use and fills the chunk
// when it is closed.
class ChunkBuilder {
public:
    ChunkBuilder(const ParseState& parse, uint32_t materialIndex, std::vector<MeshChunk>& out)
        : m_parse(parse), m_materialIndex(materialIndex), m_out(out), m_chunkVertexOf(parse.positionCount(), kNone)
    {
    }

    // Answers the failure message, or nullptr when the face was added.
    const char* add(const Face& face)
    {
        for (int32_t vertex : face) {
            if (vertex < 0 || uint32_t(vertex) >= m_parse.positionCount())
                return kFaceIndexOutOfRange;
            if (uint32_t(vertex) >= m_parse.texcoordCount())
                return kMissingTexcoord;
        }
        if (m_objVertices.size() > kChunkCloseThreshold)
            close();
        for (int32_t vertex : face) {
            uint16_t& number = m_chunkVertexOf[size_t(vertex)];
            if (number == kNone) {
                number = uint16_t(m_objVertices.size());
                m_objVertices.push_back(uint32_t(vertex));
            }
            m_indices.push_back(number);
        }
        return nullptr;
    }

    void close()
    {
        if (m_indices.empty())
            return;
        MeshChunk chunk;
        chunk.materialIndex = m_materialIndex;
        chunk.positions.resize(m_objVertices.size() * 3);
        chunk.texcoords.resize(m_objVertices.size() * 2);
        for (size_t i = 0; i < m_objVertices.size(); ++i) {
            const size_t vertex = m_objVertices[i];
            std::copy_n(m_parse.positions[vertex].data(), 3, &chunk.positions[i * 3]);
            std::copy_n(m_parse.texcoords[vertex].data(), 2, &chunk.texcoords[i * 2]);
            m_chunkVertexOf[vertex] = kNone;
        }
        // Copied out at its exact size: the working array keeps its room
        // for the next chunk, and no chunk carries spare capacity.
        chunk.indices.assign(m_indices.begin(), m_indices.end());
        m_indices.clear();
        m_objVertices.clear();
        m_out.push_back(std::move(chunk));
    }

private:
    const ParseState& m_parse;
    uint32_t m_materialIndex;
    std::vector<MeshChunk>& m_out;
    // A chunk's vertex numbers stay below 65,535, so 16 bits hold them and
    // the one value above marks an OBJ vertex the chunk does not use yet.
    static constexpr uint16_t kNone = 0xFFFF;
    std::vector<uint16_t> m_chunkVertexOf;
    std::vector<uint32_t> m_objVertices;
    UninitializedVector<uint16_t> m_indices;
};

bool buildGroups(Mesh& mesh)
{
    for (FaceGroup& group : mesh.parse.groups) {
        if (group.faces.empty())
            continue;
        if (group.materialIndex < 0 || size_t(group.materialIndex) >= mesh.materials.size()) {
            mesh.fail(kMaterialIndexOutOfRange);
            return false;
        }
        ChunkBuilder builder(mesh.parse, uint32_t(group.materialIndex), mesh.chunks);
        const char* failure = nullptr;
        group.faces.consume([&](const Face& face) { return (failure = builder.add(face)) == nullptr; });
        if (failure) {
            mesh.fail(failure);
            return false;
        }
        builder.close();
    }
    return true;
}

} // namespace

bool BuildChunks(Mesh& mesh)
{
    mesh.chunks.clear();
    const bool built = buildGroups(mesh);
    mesh.FreeParseState();
    if (!built) {
        mesh.Free();
        return false;
    }
    return true;
}

bool BuildFromText(Mesh& mesh, const std::string& objPath)
{
    if (!ParserOBJ::Load(mesh, objPath) || !BuildChunks(mesh))
        return false;
    mesh.builtFromText = true;
    return true;
}

} // namespace tamblin::engine
