#pragma once

#include <cstdint>

namespace tamblin::tracker {

// (w/2) x (h/2) image; each pixel is the rounded mean of the source's 2x2
// block at (2x, 2y). A box filter: it is exact for the pyramid's purpose
// (a blur that halves the band) and costs four additions per pixel.
void halveImage(const std::uint8_t* source, int w, int h, std::uint8_t* destination);

// (w/4) x (h/4) image; each pixel is the rounded mean of the source's 4x4
// block at (4x, 4y): the same box filter as halveImage applied to a frame
// twice the size, in one pass.
void quarterImage(const std::uint8_t* source, int w, int h, std::uint8_t* destination);

// Frame pixels per working pixel: frame width / 640 in integer division.
// Frames narrower than the working image use 1, so that they are sampled
// (and their features scaled) instead of collapsing onto pixel (0, 0).
int frameScale(int frameWidth);

// Makes the 640x360 working image from a grey frame of the given size.
// 1280 wide: two concurrent halveImage tasks (upper and lower halves).
// 2560 wide: two concurrent quarterImage tasks.
// Other widths: working (x, y) = grey (x s, y s).
// Working pixels with no source rows or columns (a frame too small for the
// working image) are 0; nothing is ever read outside the frame.
void reduceFrame(const std::uint8_t* grey, int width, int height, std::uint8_t* working);

} // namespace tamblin::tracker
