#pragma once

#include <array>
#include <cstdint>

namespace tamblin::tracker {

// Mean red, green, blue (0..255) of the 4x4 block of a BGRA frame (rows
// width * 4 bytes apart) whose top-left pixel is (left, top). Pixels of the
// block that fall outside the frame take the nearest edge pixel: a tracked
// corner can end up next to the border, and its colour must never be read
// from outside the frame.
std::array<float, 3> blockColour(const std::uint8_t* bgra, int width, int height, int left, int top);

} // namespace tamblin::tracker
