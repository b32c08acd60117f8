#pragma once

#include <cstdint>

namespace tamblin::tracker {

// Smooths a grey image into a float map in grey-level units (0..255), so
// that the Harris threshold keeps its meaning. The filter is the separable
// 5-tap binomial [1 4 6 4 1] / 16 in each direction (a Gaussian of sigma
// about 1): enough to tame pixel noise and aliasing before differentiation
// without moving corners. Edges repeat the border pixel. Horizontal sums
// go to scratch (w*h floats); every value is an exact integer until the
// final division by 256, so the result does not depend on evaluation order.
void smoothImage(const std::uint8_t* image, int w, int h, float* scratch, float* smoothed);

} // namespace tamblin::tracker
