#pragma once

#include <cstdint>

namespace tamblin::tracker {

// The bilinear sampling of the template alignment, for samples whose 2x2
// neighbourhoods lie inside the image, by the arithmetic of sampleBilinear.
// Each uses AVX2 where the processor has it; the values are the same either
// way.

// The 10x10 block of samples at one sub-pixel offset (fx, fy) from whole
// pixels: out[10 * j + i] lies between pixels (left + i, top + j) and
// (left + i + 1, top + j + 1).
void sampleShiftedBlock(const std::uint8_t* image, int width, int left, int top, float fx, float fy, float* out);

// The 8x8 template grid turned by the angle whose cosine and sine are c and
// s and centred at (x, y): out[8 * row + i] is the value at
// (x + c dx + s dy, y - s dx + c dy) with dx = i - 4 and dy = row - 4. No
// neighbourhood may reach the last two pixels of the image's last row:
// vector units read four bytes where two are needed.
void sampleWarpedGrid(const std::uint8_t* image, int width, float x, float y, float c, float s, float* out);

} // namespace tamblin::tracker
