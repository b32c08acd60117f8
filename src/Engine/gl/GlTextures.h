#pragma once

#include "Engine/textures/TextureImage.h"

#include <cstdint>

namespace tamblin::engine {

// Uploads a mesh texture (RGBA 5-5-5-1, linear filtering); answers its GL
// name, or -1 when the image is empty. Needs a current context.
int32_t uploadTexture(const TextureImage& image);
// Uploads 8-bit RGBA texels, rows top first (overlay and camera images),
// into the texture `reuse` when it is one, else into a new one.
int32_t uploadRgbaTexture(const uint8_t* rgba, int width, int height, int32_t reuse = -1);
void deleteTexture(int32_t id);

} // namespace tamblin::engine
