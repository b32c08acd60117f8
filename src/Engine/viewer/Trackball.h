#pragma once

#include "Engine/viewer/ViewCamera.h"

namespace tamblin::engine {

// The virtual trackball of a view: a point lifts onto a sphere of radius
// half the view's diagonal, blending into a hyperbola beyond R/sqrt(2).
Vec3 liftToTrackball(ScreenPoint point, int width, int height);

struct TrackballTurn {
    float degrees = 0;
    // In eye coordinates; zero when the two points lift to the same direction.
    Vec3 axis;
};

// The turn that carries the surface under `from` toward `to`: about the
// cross product of the lifted points, by twice the angle between them.
TrackballTurn trackballTurn(ScreenPoint from, ScreenPoint to, int width, int height);

} // namespace tamblin::engine
