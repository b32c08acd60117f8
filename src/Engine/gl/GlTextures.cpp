/*
 * Creates and fills OpenGL ES 1 textures. Both uploads share one path that makes or reuses a
 * texture name, sends RGBA texels, and deletes the name again on a GL error.
 */
#include "Engine/gl/GlTextures.h"

#include <GLES/gl.h>

namespace tamblin::engine {
namespace {

GLuint makeTexture()
{
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Atlas coordinates stay inside [0, 1]; clamping keeps the edge texels
    // from bleeding across and lets textures of any size be used.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return id;
}

int32_t upload(int width, int height, GLenum type, const void* texels, GLint alignment, int32_t reuse)
{
    if (width <= 0 || height <= 0 || !texels)
        return -1;
    // A positive reuse refills that texture at the new size; otherwise a fresh texture with linear
    // filtering and edge clamping is made. On error the texture is deleted in either case and -1
    // is answered.
    const GLuint id = reuse > 0 ? GLuint(reuse) : makeTexture();
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, type, texels);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &id);
        return -1;
    }
    return int32_t(id);
}

} // namespace

int32_t uploadTexture(const TextureImage& image)
{
    // The image holds one 16-bit texel per pixel, hence this count check and an unpack alignment
    // of 2; 8-bit RGBA rows use 4.
    if (image.texels.size() != size_t(image.width) * size_t(image.height))
        return -1;
    return upload(image.width, image.height, GL_UNSIGNED_SHORT_5_5_5_1, image.texels.data(), 2, -1);
}

int32_t uploadRgbaTexture(const uint8_t* rgba, int width, int height, int32_t reuse)
{
    return upload(width, height, GL_UNSIGNED_BYTE, rgba, 4, reuse);
}

void deleteTexture(int32_t id)
{
    // Ids of 0 and below name no texture and are ignored.
    if (id <= 0)
        return;
    const GLuint name = GLuint(id);
    glDeleteTextures(1, &name);
}

} // namespace tamblin::engine
