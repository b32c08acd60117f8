#pragma once

#include "tracker/Linear3.h"
#include "tracker/PreemptiveScoring.h"

#include <cstdint>
#include <random>
#include <vector>

namespace tamblin::tracker {

// Scratch of the robust estimators, kept by the caller across frames so
// that, once it has seen the largest problem, estimation allocates nothing.
struct RobustWorkspace {
    static constexpr std::uint_fast32_t kRandomSeed = 1;

    RobustWorkspace();

    // The hypotheses' draws: seeded once, so that the same frames give the
    // same estimates.
    std::minstd_rand random{kRandomSeed};
    std::vector<IndexPair> pairs;
    std::vector<ScoredHypothesis> scored;
    std::vector<Vec3> raysA;
    std::vector<Vec3> raysB;
    std::vector<Vec3> normals;
    std::vector<Vec3> candidates;
    std::vector<std::uint8_t> usable;
    // After a successful estimate: 1 for each item that is an inlier.
    std::vector<std::uint8_t> inliers;
};

} // namespace tamblin::tracker
