#pragma once

#include "tracker/TrackerTypes.h"

#include <span>

namespace tamblin::tracker {

inline constexpr int kGridCells = 8;
inline constexpr int kCornersPerCell = 4;
inline constexpr int kMaxCorners = kGridCells * kGridCells * kCornersPerCell;

// Spreads corners over the image: a candidate at (x, y) belongs to cell
// (floor(8x/w), floor(8y/h)); each cell gives up to 4 candidates, highest
// score first and, among equal scores, the later candidate first. Cells are
// visited row by row. Writes Features (position, score, track id -1, no
// descriptor) and answers how many, at most min(256, selected.size()).
// order is caller-owned scratch of at least candidates.size() entries.
int selectOnGrid(std::span<const Corner> candidates, int w, int h, std::span<int> order, std::span<Feature> selected);

} // namespace tamblin::tracker
