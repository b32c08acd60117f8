/*
 * Runs the detection chain on one working image: smooth into the maps, collect Harris candidates
 * into a buffer sized for the worst case, refine each one against the response map, spread them
 * over the grid, and describe the survivors from the smoothed map. WorkMaps and the extractor own
 * every buffer, and each extraction reuses them. The response map must stay as detectCorners left
 * it until refinement ends.
 */
#include "tracker/CornerExtraction.h"

#include "tracker/Descriptor.h"
#include "tracker/GridSelection.h"
#include "tracker/Smoothing.h"

namespace tamblin::tracker {

namespace {
constexpr std::size_t kMapSize = static_cast<std::size_t>(kWorkingWidth) * kWorkingHeight;
// The candidate bound for the fixed working size, so detectCorners can never overfill the list.
constexpr std::size_t kCandidateCapacity = static_cast<std::size_t>(maxCornerCandidates(kWorkingWidth, kWorkingHeight));
} // namespace

WorkMaps::WorkMaps() : smoothed(kMapSize), gradX(kMapSize), gradY(kMapSize), response(kMapSize), scratch(kMapSize) { }

CornerExtractor::CornerExtractor() : m_candidates(kCandidateCapacity), m_order(kCandidateCapacity) { }

int CornerExtractor::extract(const std::uint8_t* working, WorkMaps& maps, std::span<Feature> corners)
{
    smoothImage(working, kWorkingWidth, kWorkingHeight, maps.scratch.data(), maps.smoothed.data());
    const int found
        = detectCorners(maps.smoothed.data(), kWorkingWidth, kWorkingHeight, kThreshold, kBorder, maps.harris(), m_candidates);
    m_candidateCount = static_cast<std::size_t>(found);
    const std::span<Corner> candidates(m_candidates.data(), m_candidateCount);
    for (Corner& c : candidates) {
        refineSubpixel(maps.response.data(), kWorkingWidth, kWorkingHeight, c);
    }
    // m_order has as many entries as m_candidates, which is the scratch size selectOnGrid
    // requires.
    const int taken = selectOnGrid(candidates, kWorkingWidth, kWorkingHeight, m_order, corners);
    for (Feature& f : corners.first(static_cast<std::size_t>(taken))) {
        computeDescriptor(f.x, f.y, maps.smoothed.data(), kWorkingWidth, kWorkingHeight, f.descriptor.data());
    }
    return taken;
}

} // namespace tamblin::tracker
