#pragma once

#include "tracker/Linear3.h"

#include <array>

namespace tamblin::synth {

// The motion sensor's attitude: rotation matrix m (m11..m33, row-major) and
// the same attitude as yaw, pitch and roll in radians, with
// m = Rz(yaw) Rx(pitch) Ry(roll).
struct Attitude {
    std::array<double, 9> m{};
    double yaw = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
};

// The attitude the sensor reports for a camera-to-world rotation R: the one
// that the capture controller's mapping
// R = -[[m21, m11, m31], [m22, m12, m32], [m23, m13, m33]] turns back into R.
Attitude attitudeFromRotation(const tracker::Mat3& r);

// The capture controller's mapping from the sensor's matrix to the
// tracker's camera-to-world rotation.
tracker::Mat3 rotationFromAttitude(const std::array<double, 9>& m);

} // namespace tamblin::synth
