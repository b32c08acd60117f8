/*
 * Picks a spatially spread subset of corner candidates. A counting sort groups candidate indices
 * by grid cell into caller-owned scratch. A partial selection sort then takes the top entries of
 * each cell, in row order, until the output is full. The only local storage is two fixed arrays of
 * per-cell offsets.
 */
#include "tracker/GridSelection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tamblin::tracker {

namespace {

constexpr int kCellCount = kGridCells * kGridCells;

int cellOf(const Corner& corner, int w, int h)
{
    // Clamping keeps a corner at or beyond the right or bottom edge in the last cell; for example,
    // w = 640 and x = 100 give floor(800 / 640) = 1.
    const int cx = std::clamp(static_cast<int>(std::floor(kGridCells * corner.x / static_cast<float>(w))), 0, kGridCells - 1);
    const int cy = std::clamp(static_cast<int>(std::floor(kGridCells * corner.y / static_cast<float>(h))), 0, kGridCells - 1);
    return cy * kGridCells + cx;
}

// Orders by descending (score, candidate index).
bool ranksBefore(std::span<const Corner> candidates, int a, int b)
{
    const float sa = candidates[static_cast<std::size_t>(a)].score;
    const float sb = candidates[static_cast<std::size_t>(b)].score;
    // For equal scores the higher index ranks first, so min_element with this order picks the
    // later candidate.
    return sa > sb || (sa == sb && a > b);
}

} // namespace

int selectOnGrid(std::span<const Corner> candidates, int w, int h, std::span<int> order, std::span<Feature> selected)
{
    // Counting sort of candidate indices by cell; within a cell the
    // indices stay ascending.
    std::array<int, kCellCount + 1> start{};
    // Only as many candidates as order can hold are grouped; any others are ignored.
    const int count = static_cast<int>(std::min(candidates.size(), order.size()));
    for (int i = 0; i < count; ++i) {
        ++start[static_cast<std::size_t>(cellOf(candidates[static_cast<std::size_t>(i)], w, h)) + 1];
    }
    // After the prefix sums, start[c] is the first slot of cell c and start[kCellCount] is the
    // total.
    for (std::size_t c = 0; c < kCellCount; ++c) {
        start[c + 1] += start[c];
    }
    std::array<int, kCellCount> fill{};
    // fill is a moving write cursor per cell, so start keeps the cell bounds for the selection
    // pass.
    std::copy_n(start.begin(), kCellCount, fill.begin());
    for (int i = 0; i < count; ++i) {
        order[static_cast<std::size_t>(fill[static_cast<std::size_t>(cellOf(candidates[static_cast<std::size_t>(i)], w, h))]++)]
            = i;
    }

    // Example: a cell with 10 candidates gives 4 and a cell with 2 gives both; the loop stops at
    // 256 or at the size of selected.
    const int capacity = static_cast<int>(std::min<std::size_t>(selected.size(), kMaxCorners));
    int taken = 0;
    for (std::size_t c = 0; c < kCellCount; ++c) {
        int* first = order.data() + start[c];
        int* last = order.data() + start[c + 1];
        for (int k = 0; k < kCornersPerCell && first + k < last && taken < capacity; ++k) {
            // Selection of the best remaining entry into place k.
            int* best = std::min_element(first + k, last, [candidates](int a, int b) { return ranksBefore(candidates, a, b); });
            // Swapping the winner into place k leaves the unselected entries in [first + k + 1,
            // last) for the next round.
            std::iter_swap(first + k, best);
            const Corner& corner = candidates[static_cast<std::size_t>(first[k])];
            Feature& feature = selected[static_cast<std::size_t>(taken++)];
            feature.x = corner.x;
            feature.y = corner.y;
            feature.score = corner.score;
            feature.trackId = -1;
            feature.colour = {};
        }
    }
    return taken;
}

} // namespace tamblin::tracker
