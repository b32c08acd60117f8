#pragma once

#include <cstdint>

namespace tamblin::tracker {

// Correlation coefficient of two windows of half-size window/2 around
// rounded positions, clipped to each image (columns up to but excluding
// w - 1, rows likewise). Means and variances come from each whole window;
// the products run over the common extent, both windows aligned at their
// top-left corners. An empty or flat window (variance 0) answers 0: there
// is no texture to confirm.
float patchCorrelation(const std::uint8_t* imageA, int wA, int hA, const std::uint8_t* imageB, int wB, int hB, float xa, float ya,
                       float xb, float yb, int window);

} // namespace tamblin::tracker
