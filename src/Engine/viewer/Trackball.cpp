/*
 * Maps view pixels onto a virtual trackball and turns a drag into a rotation: both ends are
 * lifted, their cross product becomes the axis and twice their angle the degrees.
 */
#include "Engine/viewer/Trackball.h"

#include <algorithm>

namespace tamblin::engine {

Vec3 liftToTrackball(ScreenPoint point, int width, int height)
{
    const float halfWidth = float(width) / 2;
    const float halfHeight = float(height) / 2;
    // Eye axes: x to the right, y up.
    const Vec3 flat{point.x - halfWidth, halfHeight - point.y, 0};
    const float radius = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    const float d = length(flat);
    const float rim = radius / std::sqrt(2.0f);
    // At d equal to rim both branches give rim, so the sphere and the hyperbola meet without a
    // step.
    const float z = d < rim ? std::sqrt(radius * radius - d * d) : rim * rim / d;
    return {flat.x, flat.y, z};
}

TrackballTurn trackballTurn(ScreenPoint from, ScreenPoint to, int width, int height)
{
    const Vec3 a = liftToTrackball(from, width, height);
    const Vec3 b = liftToTrackball(to, width, height);
    const Vec3 axis = cross(a, b);
    // When the lifted points are parallel, the default turn of 0 degrees is returned.
    if (length(axis) == 0)
        return {};
    const float cosine = std::clamp(dot(normalize(a), normalize(b)), -1.0f, 1.0f);
    return {2 * std::acos(cosine) * kDegreesPerRadian, axis};
}

} // namespace tamblin::engine
