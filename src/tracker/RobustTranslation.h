#pragma once

#include "tracker/Linear3.h"
#include "tracker/RobustWorkspace.h"
#include "tracker/TrackerTypes.h"

#include <optional>
#include <span>

namespace tamblin::tracker {

struct TranslationEstimate {
    Vec3 direction{};
    int inlierCount = 0;
    float meanError = 0.0f;
};

// Squared-sine distance of the ray pair (a, b) from the epipolar geometry of
// the motion direction t: c = b.(a x t), err = (c^2/|a x t|^2 + c^2/|t x b|^2)/2.
// A ray along t lies in every epipolar plane; its term is 0.
float epipolarError(const Vec3& a, const Vec3& b, const Vec3& t);

// Direction of motion between two views of known rotations from matched
// observations (view1[i], view2[i]): hypotheses from pairs of epipolar-plane
// normals, preemptive scoring, inliers below 0.000025. Fails for fewer than
// two pairs or when no sampled pair spans a direction (all rays parallel,
// or no rotation given). When log is set, writes the "[ Robust T ]" line to
// the log (verbose). workspace.inliers marks the inlier pairs.
std::optional<TranslationEstimate> robustTranslation(const CameraIntrinsics& k, const Mat3& r1, const Mat3& r2,
                                                     std::span<const Point2> view1, std::span<const Point2> view2, int hypotheses,
                                                     bool log, RobustWorkspace& workspace);

} // namespace tamblin::tracker
