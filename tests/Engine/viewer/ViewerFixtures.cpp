/*
 * Builds small meshes for viewer tests out of upright rectangles, each a single four-vertex chunk
 * at depth y.
 */
#include "Engine/viewer/ViewerFixtures.h"

namespace tamblin::engine::test {

MeshChunk uprightRectangle(float x0, float z0, float x1, float z1, float y, uint32_t material)
{
    MeshChunk chunk;
    // Corners run top-left, top-right, bottom-left, bottom-right, so the first two get t = 0; both
    // triangles share the diagonal from vertex 1 to vertex 2.
    chunk.positions = {x0, y, z1, x1, y, z1, x0, y, z0, x1, y, z0};
    chunk.texcoords = {0, 0, 1, 0, 0, 1, 1, 1};
    chunk.indices = {0, 2, 1, 1, 2, 3};
    chunk.materialIndex = material;
    return chunk;
}

Mesh twoPanelMesh()
{
    Mesh mesh;
    mesh.materials.resize(2);
    mesh.materials[1].index = 1;
    mesh.chunks.push_back(uprightRectangle(-1, -1, 0, 1, 0, 0));
    mesh.chunks.push_back(uprightRectangle(0, -1, 1, 1, 0, 1));
    return mesh;
}

Mesh sliverMesh()
{
    Mesh mesh;
    mesh.materials.resize(1);
    mesh.chunks.push_back(uprightRectangle(-0.1f, -1, 0.1f, 1, 0, 0));
    return mesh;
}

} // namespace tamblin::engine::test
