#include "synth/Attitude.h"

#include <algorithm>
#include <cmath>

namespace tamblin::synth {

Attitude attitudeFromRotation(const tracker::Mat3& r)
{
    // Rows of m are the negated columns of R: m1 = -R(:,1), m2 = -R(:,0), m3 = -R(:,2).
    Attitude a;
    for (std::size_t k = 0; k < 3; ++k) {
        a.m[k] = -static_cast<double>(r[3 * k + 1]);
        a.m[3 + k] = -static_cast<double>(r[3 * k]);
        a.m[6 + k] = -static_cast<double>(r[3 * k + 2]);
    }
    const auto& m = a.m;
    a.pitch = std::asin(std::clamp(m[7], -1.0, 1.0));
    a.roll = std::atan2(-m[6], m[8]);
    a.yaw = std::atan2(-m[1], m[4]);
    return a;
}

tracker::Mat3 rotationFromAttitude(const std::array<double, 9>& m)
{
    const auto f = [&m](int row, int col) { return -static_cast<float>(m[static_cast<std::size_t>(3 * (row - 1) + col - 1)]); };
    return {f(2, 1), f(1, 1), f(3, 1), f(2, 2), f(1, 2), f(3, 2), f(2, 3), f(1, 3), f(3, 3)};
}

} // namespace tamblin::synth
