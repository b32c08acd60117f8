/*
 * Uploads a mesh's chunks into GL buffer objects and draws them through the fixed-function
 * client-state pipeline. upload calls release first, then records one Chunk of buffer names per
 * usable mesh chunk in m_chunks; draw binds each recorded chunk in turn, and release deletes the
 * names. All three need the same context current.
 */
#include "Engine/gl/MeshBuffers.h"

#include <GLES/gl.h>

namespace tamblin::engine {
namespace {

// Makes one buffer, leaves it bound to target and fills it with the vector's bytes; the caller
// unbinds once every chunk is done.
template <typename T, typename A> GLuint makeBuffer(GLenum target, const std::vector<T, A>& data)
{
    GLuint id = 0;
    glGenBuffers(1, &id);
    glBindBuffer(target, id);
    glBufferData(target, GLsizeiptr(data.size() * sizeof(T)), data.data(), GL_STATIC_DRAW);
    return id;
}

} // namespace

MeshBuffers::~MeshBuffers() { release(); }

void MeshBuffers::upload(const Mesh& mesh)
{
    release();
    for (const MeshChunk& chunk : mesh.chunks) {
        // A chunk with no indices or no positions gets no buffers and no entry, so draw never
        // meets it.
        if (chunk.indices.empty() || chunk.positions.empty())
            continue;
        Chunk c;
        c.positions = makeBuffer(GL_ARRAY_BUFFER, chunk.positions);
        // Coordinates are uploaded only when there is at least one per vertex; with fewer, the
        // chunk draws as untextured grey.
        c.hasTexcoords = chunk.texCount() >= chunk.vertexCount();
        if (c.hasTexcoords)
            c.texcoords = makeBuffer(GL_ARRAY_BUFFER, chunk.texcoords);
        c.indices = makeBuffer(GL_ELEMENT_ARRAY_BUFFER, chunk.indices);
        c.indexCount = int(chunk.indices.size());
        // A material index past the end leaves texture at -1, which draw also treats as
        // untextured.
        if (chunk.materialIndex < mesh.materials.size())
            c.texture = mesh.materials[chunk.materialIndex].textureId;
        m_chunks.push_back(c);
    }
    // Unbinding here keeps later client-array draws from reading their pointers as offsets into
    // these buffers.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshBuffers::release()
{
    for (const Chunk& c : m_chunks) {
        // texcoords stays 0 for chunks without coordinates, and GL ignores the name 0 in a delete.
        const GLuint names[] = {c.positions, c.texcoords, c.indices};
        glDeleteBuffers(3, names);
    }
    m_chunks.clear();
}

void MeshBuffers::draw() const
{
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const Chunk& c : m_chunks) {
        const bool textured = c.texture != -1 && c.hasTexcoords;
        if (textured) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, GLuint(c.texture));
            glColor4f(1, 1, 1, 1);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glBindBuffer(GL_ARRAY_BUFFER, c.texcoords);
            glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
        } else {
            glDisable(GL_TEXTURE_2D);
            glColor4f(0.5f, 0.5f, 0.5f, 1);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glBindBuffer(GL_ARRAY_BUFFER, c.positions);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, c.indices);
        // Indices are 16-bit, so one chunk can address at most 65536 vertices.
        glDrawElements(GL_TRIANGLES, c.indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_TEXTURE_2D);
}

} // namespace tamblin::engine
