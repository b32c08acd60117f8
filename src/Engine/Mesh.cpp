/*
 * Totals, a bounding box and release for a mesh's chunks and materials. The counts add up each
 * chunk's own counts, and the box spans every chunk position. Free hands any texture ids to the
 * caller before clearing, then gives back storage and the parse state. The failure list survives
 * Free, so a loader can empty the mesh and then record why.
 */
#include "Engine/Mesh.h"

#include "platform/Log.h"

#include <algorithm>

namespace tamblin::engine {

size_t Mesh::vertexCount() const
{
    size_t count = 0;
    for (const MeshChunk& chunk : chunks)
        count += chunk.vertexCount();
    return count;
}

size_t Mesh::triangleCount() const
{
    size_t count = 0;
    // Each three indices make one triangle.
    for (const MeshChunk& chunk : chunks)
        count += chunk.indexCount() / 3;
    return count;
}

BoundingBox Mesh::boundingBox() const
{
    BoundingBox box;
    for (const MeshChunk& chunk : chunks) {
        // The i + 2 bound leaves out a trailing partial position.
        for (size_t i = 0; i + 2 < chunk.positions.size(); i += 3) {
            for (size_t axis = 0; axis < 3; ++axis) {
                const float value = chunk.positions[i + axis];
                // The first position sets both corners, so no infinite start value is needed.
                box.min[axis] = box.empty ? value : std::min(box.min[axis], value);
                box.max[axis] = box.empty ? value : std::max(box.max[axis], value);
            }
            box.empty = false;
        }
    }
    return box;
}

void Mesh::Free(const std::function<void(int32_t)>& deleteTexture)
{
    if (deleteTexture) {
        for (const Material& m : materials)
            if (m.textureId != -1)
                deleteTexture(m.textureId);
    }
    materials.clear();
    // clear keeps the capacity; shrink_to_fit asks for the storage back.
    materials.shrink_to_fit();
    chunks.clear();
    chunks.shrink_to_fit();
    builtFromText = false;
    FreeParseState();
    parse.directory.clear();
    parse.mtllib.clear();
}

void Mesh::FreeParseState()
{
    parse.positions.clear();
    parse.texcoords.clear();
    parse.normalCount = 0;
    // Swapping with an empty vector gives up the groups' storage, which clear would keep.
    std::vector<FaceGroup>().swap(parse.groups);
}

void Mesh::fail(const std::string& message)
{
    failures.push_back(message);
    platform::log::error(message);
}

} // namespace tamblin::engine
