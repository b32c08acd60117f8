#pragma once

#include <cstdint>

namespace tamblin::tracker {

// grey = (77 R + 151 G + 28 B) >> 8 for each 4-byte pixel stored blue,
// green, red, alpha; rows are width * 4 bytes apart.
void bgraToGray(const std::uint8_t* source, std::uint8_t* destination, int width, int rows);

// The whole frame through bgraToGray as two concurrent halves, waited for.
// The lower task takes the odd last row of an odd height.
void frameToGray(const std::uint8_t* bgra, std::uint8_t* grey, int width, int height);

} // namespace tamblin::tracker
