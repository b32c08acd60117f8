#pragma once

#include <array>
#include <cmath>
#include <optional>

namespace tamblin::tracker {

using Vec3 = std::array<float, 3>;
// Row-major 3x3; rotations map camera directions to world directions.
using Mat3 = std::array<float, 9>;

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scale(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

// Unit vector along a; the zero vector stays zero instead of becoming NaN,
// so a missing rotation (all zeros) gives zero rays downstream.
inline Vec3 normalised(const Vec3& a)
{
    const float length = norm(a);
    return length > 0.0f ? scale(a, 1.0f / length) : Vec3{0.0f, 0.0f, 0.0f};
}

inline Vec3 multiply(const Mat3& m, const Vec3& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

inline Vec3 column(const Mat3& m, int i) { return {m[i], m[3 + i], m[6 + i]}; }

// Solves A x = b, A row-major 3x3, by the adjugate. Fails when
// |det A| < 1e-10: the one singularity test every 3x3 system here shares.
std::optional<std::array<double, 3>> solve3(const std::array<double, 9>& a, const std::array<double, 3>& b);

} // namespace tamblin::tracker
