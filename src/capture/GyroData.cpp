/*
 * Turns the motion sensor's attitude matrix into the camera rotation, that rotation into a
 * quaternion, and quaternions into the lines of a metadata text. cameraRotationFromAttitude feeds
 * gyroDataFromRotation. Its GyroData values are printed one per line by quaternionText, through
 * metadataText. isNoRotation tells when the first step had no attitude to work from.
 */
#include "capture/GyroData.h"

#include <algorithm>

#include <cmath>
#include <cstdio>

namespace tamblin::capture {

std::array<float, 9> cameraRotationFromAttitude(const std::optional<platform::camera::Attitude>& attitude)
{
    // Left all zeros without an attitude, so every output entry becomes -0.0f. isNoRotation still
    // counts that as zero, since -0.0f == 0.0f.
    std::array<double, 9> m{};
    if (attitude) {
        m = attitude->m;
    }
    // m(row, col), 1-based as the sensor names its entries.
    const auto f = [&m](int row, int col) { return -static_cast<float>(m[static_cast<std::size_t>(3 * (row - 1) + col - 1)]); };
    // Entries are listed row by row, and f(2, 1) reads m[3]. So the first output row is the
    // sensor's first column with rows 1 and 2 swapped, all negated.
    return {f(2, 1), f(1, 1), f(3, 1), f(2, 2), f(1, 2), f(3, 2), f(2, 3), f(1, 3), f(3, 3)};
}

GyroData gyroDataFromRotation(const std::array<float, 9>& r)
{
    const auto at = [&r](int row, int col) { return r[static_cast<std::size_t>(row) * 3 + static_cast<std::size_t>(col)]; };
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    // The identity has trace 3, so s = 2 and h = 0.25, which gives (0, 0, 0, 1).
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f);
        const float h = 0.5f / s;
        x = (at(2, 1) - at(1, 2)) * h;
        y = (at(0, 2) - at(2, 0)) * h;
        z = (at(1, 0) - at(0, 1)) * h;
        w = 0.5f * s;
    } else {
        // A 180° turn about z, diagonal (-1, -1, 1), picks largest = 2 and gives z = 1, w = 0. An
        // all-zero matrix ties at 0, keeps largest = 0 and gives (0.5, 0, 0, 0).
        int largest = 0;
        if (at(1, 1) > at(0, 0)) {
            largest = 1;
        }
        if (at(2, 2) > at(largest, largest)) {
            largest = 2;
        }
        if (largest == 0) {
            const float s = std::sqrt(at(0, 0) - at(1, 1) - at(2, 2) + 1.0f);
            const float h = 0.5f / s;
            x = 0.5f * s;
            y = (at(0, 1) + at(1, 0)) * h;
            z = (at(0, 2) + at(2, 0)) * h;
            w = (at(2, 1) - at(1, 2)) * h;
        } else if (largest == 1) {
            const float s = std::sqrt(at(1, 1) - at(0, 0) - at(2, 2) + 1.0f);
            const float h = 0.5f / s;
            x = (at(0, 1) + at(1, 0)) * h;
            y = 0.5f * s;
            z = (at(1, 2) + at(2, 1)) * h;
            w = (at(0, 2) - at(2, 0)) * h;
        } else {
            const float s = std::sqrt(at(2, 2) - at(0, 0) - at(1, 1) + 1.0f);
            const float h = 0.5f / s;
            x = (at(0, 2) + at(2, 0)) * h;
            y = (at(1, 2) + at(2, 1)) * h;
            z = 0.5f * s;
            w = (at(1, 0) - at(0, 1)) * h;
        }
    }
    return GyroData{{double(x), double(y), double(z), double(w)}};
}

bool isNoRotation(const std::array<float, 9>& rotation)
{
    return std::all_of(rotation.begin(), rotation.end(), [](float value) { return value == 0.0f; });
}

std::string quaternionText(const GyroData& gyro)
{
    char line[160];
    std::snprintf(line, sizeof line, "%f,%f,%f,%f", gyro.quat[0], gyro.quat[1], gyro.quat[2], gyro.quat[3]);
    return line;
}

std::string metadataText(const std::vector<GyroData>& gyros, int count)
{
    std::string text;
    // Always emits count lines. Two gyros with count 3 give two quaternion lines and then an empty
    // one; a count of 0 or less gives an empty string.
    for (int i = 0; i < count; ++i) {
        if (static_cast<std::size_t>(i) < gyros.size()) {
            text += quaternionText(gyros[static_cast<std::size_t>(i)]);
        }
        text += '\n';
    }
    return text;
}

} // namespace tamblin::capture
