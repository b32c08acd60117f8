#pragma once

#include "tracker/CornerDetection.h"
#include "tracker/TrackerTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tamblin::tracker {

// The five float maps of the working image (smoothed image, two
// gradients, corner response, smoothing scratch), allocated once.
struct WorkMaps {
    WorkMaps();

    HarrisMaps harris() { return {gradX.data(), gradY.data(), response.data(), scratch.data()}; }

    std::vector<float> smoothed;
    std::vector<float> gradX;
    std::vector<float> gradY;
    std::vector<float> response;
    std::vector<float> scratch;
};

// The corners of a working image as the tracker's detection step takes
// them: smoothing, Harris corners above 500 at least 20 pixels from the
// border, sub-pixel refinement, at most 4 per cell of an 8x8 grid, and a
// descriptor of each taken from the smoothed map. The candidate list is
// sized for the worst case once; extraction allocates nothing.
class CornerExtractor {
public:
    static constexpr float kThreshold = 500.0f;
    static constexpr int kBorder = 20;

    CornerExtractor();

    // Writes up to min(256, corners.size()) corners and answers how many;
    // `maps` holds the smoothed map and the response afterwards.
    int extract(const std::uint8_t* working, WorkMaps& maps, std::span<Feature> corners);

    // Candidates of the last extraction, refined, before grid selection.
    std::span<const Corner> candidates() const { return {m_candidates.data(), m_candidateCount}; }

private:
    std::vector<Corner> m_candidates;
    std::vector<int> m_order;
    std::size_t m_candidateCount = 0;
};

} // namespace tamblin::tracker
