#pragma once

#include "tracker/Linear3.h"

#include <array>

namespace tamblin::tracker {

// Unit quaternion (x, y, z, w) of a rotation matrix: the trace form when the
// trace is positive, otherwise the form of the largest diagonal element,
// which keeps the square root away from zero.
std::array<double, 4> rotationToQuaternion(const Mat3& r);

} // namespace tamblin::tracker
