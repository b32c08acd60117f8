#pragma once

#include "Engine/Mesh.h"

#include <array>

namespace tamblin::engine::test {

// An upright rectangle in the model's x-z plane (z up, as scanned models
// stand), from (x0, z0) to (x1, z1) at depth y, as one chunk of two
// triangles. Texture coordinates put t = 0 at the top edge.
MeshChunk uprightRectangle(float x0, float z0, float x1, float z1, float y, uint32_t material);

// Two rectangles side by side filling [-1, 1] x [-1, 1]: the left one with
// material 0 (textured when a test gives it a texture id), the right one with
// material 1 (never textured).
Mesh twoPanelMesh();

// A sliver 0.2 wide and 2 high at the centre: framed by the home view it
// fills the frame's height and leaves nearly all of the dome in sight.
Mesh sliverMesh();

} // namespace tamblin::engine::test
