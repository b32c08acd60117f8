#pragma once

#include "platform/camera/CameraTypes.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::capture {

// The device attitude recorded with one photo: a unit quaternion (x, y, z, w).
struct GyroData {
    std::array<double, 4> quat{0, 0, 0, 1};
};

// The camera-to-world rotation of the capture, row-major 32-bit floats, made
// from the sensor's matrix m as rows (-m21, -m11, -m31), (-m22, -m12, -m32),
// (-m23, -m13, -m33). Without an attitude every entry is -0.0.
std::array<float, 9> cameraRotationFromAttitude(const std::optional<platform::camera::Attitude>& attitude);

// The quaternion of that rotation, computed in 32-bit arithmetic (trace form
// when the trace is positive, else the form of the largest diagonal entry,
// ties keeping the earlier one) and widened to 64 bits.
GyroData gyroDataFromRotation(const std::array<float, 9>& rotation);

// Without motion data (a video, a desktop camera) the rotation is all zeros.
bool isNoRotation(const std::array<float, 9>& rotation);

// One line of the "metadata" file: "%f,%f,%f,%f" of x, y, z, w.
std::string quaternionText(const GyroData& gyro);

// The whole "metadata" file for `count` photos: line i is the quaternion of
// entry i, or empty when the list is shorter than the count.
std::string metadataText(const std::vector<GyroData>& gyros, int count);

} // namespace tamblin::capture
