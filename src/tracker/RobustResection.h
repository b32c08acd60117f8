#pragma once

#include "tracker/Linear3.h"
#include "tracker/RobustWorkspace.h"
#include "tracker/TrackerTypes.h"

#include <optional>
#include <span>

namespace tamblin::tracker {

struct ResectionEstimate {
    Vec3 centre{};
    int inlierCount = 0;
    float meanError = 0.0f;
};

// Camera centre for a known rotation from 2D-3D correspondences
// (features[i] sees points[i]): two-point hypotheses, preemptive scoring on
// reprojection error, then a least-squares refinement over the
// correspondences within 10 pixels of the winner. Fails for fewer than two
// correspondences, when no hypothesis is solvable, or when the refinement
// is singular. A feature whose ray is parallel to the world z = 0 plane
// cannot enter this parametrisation and counts as an outlier. When log is
// set, writes the "[ Robust Resection ]" line to the log (verbose).
// workspace.inliers marks the inliers under the refined centre.
std::optional<ResectionEstimate> robustResection(const CameraIntrinsics& k, const Mat3& r, std::span<const Point2> features,
                                                 std::span<const Vec3> points, int hypotheses, bool log,
                                                 RobustWorkspace& workspace);

} // namespace tamblin::tracker
