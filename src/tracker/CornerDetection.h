#pragma once

#include "tracker/TrackerTypes.h"

#include <span>

namespace tamblin::tracker {

// The float maps detection writes, each w*h floats, owned by the caller and
// allocated once. scratch holds a few rows of tensor sums.
struct HarrisMaps {
    float* gradX = nullptr;
    float* gradY = nullptr;
    float* response = nullptr;
    float* scratch = nullptr;
};

// Strict local maxima cannot touch, so no image yields more candidates;
// the candidate list is sized for it once and never grows.
constexpr int maxCornerCandidates(int w, int h) { return (w + 2) * (h + 2) / 4; }

// Harris corners of the smoothed map: gradients (3x3 Prewitt / 6), the
// structure tensor averaged over 3x3, R = det - 0.04 trace^2. A candidate
// lies in [border, w - border) x [border, h - border), has R > threshold
// and R strictly above its eight neighbours; candidates come row by row.
// Gradient and response maps are zero on the one-pixel frame where they are
// undefined. Writes at most candidates.size() entries and answers how many.
int detectCorners(const float* image, int w, int h, float threshold, int border, const HarrisMaps& maps,
                  std::span<Corner> candidates);

// Moves an integer candidate to the vertex of parabolas fitted to the
// response through it (horizontal, vertical and both diagonals). A
// candidate without all eight neighbours inside the map is left as it is.
void refineSubpixel(const float* response, int w, int h, Corner& corner);

} // namespace tamblin::tracker
