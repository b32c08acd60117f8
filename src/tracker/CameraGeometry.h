#pragma once

#include "tracker/Linear3.h"
#include "tracker/TrackerTypes.h"

#include <cmath>
#include <limits>
#include <optional>
#include <span>

namespace tamblin::tracker {

// World direction of the pixel (x, y) seen with rotation R (camera to
// world); not normalised.
Vec3 pixelRay(const CameraIntrinsics& k, const Mat3& r, float x, float y);

// Pixel where the world point X appears for a camera at C with rotation R.
// A point in the camera's focal plane has no image: both coordinates are
// then infinite.
inline Point2 projectPoint(const CameraIntrinsics& k, const Mat3& r, const Vec3& c, const Vec3& x)
{
    const Vec3 d = sub(x, c);
    const float depth = dot(column(r, 2), d);
    if (depth == 0.0f) {
        constexpr float kInf = std::numeric_limits<float>::infinity();
        return {kInf, kInf};
    }
    return {k.cx + k.focal * dot(column(r, 0), d) / depth, k.cy + k.focal * k.aspect * dot(column(r, 1), d) / depth};
}

// Pixel distance between an observation and the projection of X; infinite
// when X has no image, so that callers comparing errors never see NaN.
// Inline: the robust estimators call it thousands of times a frame.
inline float reprojectionError(const CameraIntrinsics& k, const Mat3& r, const Vec3& c, Point2 observation, const Vec3& x)
{
    const Point2 p = projectPoint(k, r, c, x);
    const float error = std::hypot(p.x - observation.x, p.y - observation.y);
    return std::isfinite(error) ? error : std::numeric_limits<float>::infinity();
}

// Least-squares intersection of the rays of n >= 2 views (midpoint method
// with unnormalised rays). Fails for fewer than two views or a singular
// system (parallel or zero rays).
std::optional<Vec3> triangulate(const CameraIntrinsics& k, std::span<const Mat3> rotations, std::span<const Vec3> centres,
                                std::span<const Point2> observations);

} // namespace tamblin::tracker
