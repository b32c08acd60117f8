#pragma once

#include <array>
#include <cmath>

namespace tamblin::engine {

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;

    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    float operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
};

inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
// The zero vector stays zero.
Vec3 normalize(const Vec3& v);

inline constexpr float kDegreesPerRadian = 180.0f / 3.14159265f;

// A 4x4 matrix in OpenGL's column-major order: element (row, column) is
// m[column * 4 + row], so `data()` can be handed to glLoadMatrixf.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int column) { return m[size_t(column) * 4 + size_t(row)]; }
    float at(int row, int column) const { return m[size_t(column) * 4 + size_t(row)]; }
    const float* data() const { return m.data(); }

    static Mat4 identity() { return {}; }
    // Right-handed rotation by `degrees` about `axis` (normalised here), as glRotatef.
    static Mat4 rotation(float degrees, const Vec3& axis);
    static Mat4 translation(const Vec3& offset);
    static Mat4 scaling(float factor);
    // As gluLookAt: the eye at the origin looking down -z, `up` toward +y.
    static Mat4 lookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
    // As glFrustumf.
    static Mat4 frustum(float left, float right, float bottom, float top, float near, float far);
    // As glOrthof.
    static Mat4 ortho(float left, float right, float bottom, float top, float near, float far);

    Mat4 operator*(const Mat4& o) const;
    Mat4 transposed() const;
    // The inverse of a rotation followed by a translation.
    Mat4 rigidInverse() const;
    Vec3 transformPoint(const Vec3& p) const;
    Vec3 transformVector(const Vec3& v) const;
    // The upper-left 3x3 block alone.
    Mat4 rotationPart() const;

    bool operator==(const Mat4&) const = default;
};

} // namespace tamblin::engine
