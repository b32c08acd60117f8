#include "tracker/RobustWorkspace.h"

#include "tracker/GridSelection.h"

namespace tamblin::tracker {

namespace {
// The largest problems the tracker poses: one item per kept corner, and
// the translation's hypothesis count.
constexpr std::size_t kItems = kMaxCorners;
constexpr std::size_t kHypotheses = 500;
} // namespace

RobustWorkspace::RobustWorkspace()
{
    pairs.reserve(kHypotheses);
    scored.reserve(kHypotheses);
    candidates.reserve(kHypotheses);
    raysA.reserve(kItems);
    raysB.reserve(kItems);
    normals.reserve(kItems);
    usable.reserve(kItems);
    inliers.reserve(kItems);
}

} // namespace tamblin::tracker
