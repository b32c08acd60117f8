#pragma once

#include "Engine/Mesh.h"

#include <vector>

namespace tamblin::engine {

// A mesh's chunks in GPU buffer objects: positions, texture coordinates and
// 16-bit indices per chunk, with the chunk's texture (or none). Drawing from
// buffer objects rather than client arrays is what makes large meshes
// interactive on a software renderer.
class MeshBuffers {
public:
    MeshBuffers() = default;
    ~MeshBuffers();
    MeshBuffers(const MeshBuffers&) = delete;
    MeshBuffers& operator=(const MeshBuffers&) = delete;

    // Replaces the buffers with the mesh's chunks. Needs a current context.
    void upload(const Mesh& mesh);
    void release();
    bool empty() const { return m_chunks.empty(); }
    // Each chunk in order: textured with colour (1, 1, 1, 1) when its
    // material has a texture, otherwise untextured grey (0.5, 0.5, 0.5, 1).
    void draw() const;

private:
    struct Chunk {
        unsigned positions = 0;
        unsigned texcoords = 0;
        unsigned indices = 0;
        int indexCount = 0;
        bool hasTexcoords = false;
        int32_t texture = -1;
    };
    std::vector<Chunk> m_chunks;
};

} // namespace tamblin::engine
