/*
 * 4x4 float matrices read by at(row, column) and used on column vectors, with the translation in
 * column 3. Each builder starts from a fresh Mat4 and sets only the entries it needs. A product A
 * * B applied to a point applies B first. rigidInverse, transformPoint, transformVector and
 * rotationPart work on the upper 3x4 block and ignore the bottom row.
 */
#include "Engine/viewer/Matrix4.h"

namespace tamblin::engine {

// A zero vector is returned unchanged instead of being divided by zero.
Vec3 normalize(const Vec3& v)
{
    const float len = length(v);
    return len > 0 ? v * (1.0f / len) : v;
}

// Axis-angle rotation about the normalised axis, counterclockwise as seen from the axis tip.
// Example: rotation(90, {0,0,1}) has c = 0 and s = 1, so at(1,0) = 1, and the x axis is carried
// onto y.
Mat4 Mat4::rotation(float degrees, const Vec3& axis)
{
    const Vec3 a = normalize(axis);
    const float radians = degrees / kDegreesPerRadian;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1 - c;
    Mat4 r;
    r.at(0, 0) = t * a.x * a.x + c;
    r.at(0, 1) = t * a.x * a.y - s * a.z;
    r.at(0, 2) = t * a.x * a.z + s * a.y;
    r.at(1, 0) = t * a.x * a.y + s * a.z;
    r.at(1, 1) = t * a.y * a.y + c;
    r.at(1, 2) = t * a.y * a.z - s * a.x;
    r.at(2, 0) = t * a.x * a.z - s * a.y;
    r.at(2, 1) = t * a.y * a.z + s * a.x;
    r.at(2, 2) = t * a.z * a.z + c;
    return r;
}

Mat4 Mat4::translation(const Vec3& offset)
{
    Mat4 r;
    r.at(0, 3) = offset.x;
    r.at(1, 3) = offset.y;
    r.at(2, 3) = offset.z;
    return r;
}

Mat4 Mat4::scaling(float factor)
{
    Mat4 r;
    r.at(0, 0) = r.at(1, 1) = r.at(2, 2) = factor;
    return r;
}

// The rows are the camera's right, up and backward axes. Example: eye (0,0,5), target at the
// origin and up (0,1,0) give f = (0,0,-1), s = (1,0,0) and u = (0,1,0), and the eye maps to the
// origin. An up vector parallel to the view direction gives a zero s, which normalize leaves at
// zero.
Mat4 Mat4::lookAt(const Vec3& eye, const Vec3& target, const Vec3& up)
{
    const Vec3 f = normalize(target - eye);
    const Vec3 s = normalize(cross(f, up));
    const Vec3 u = cross(s, f);
    Mat4 r;
    for (int column = 0; column < 3; ++column) {
        r.at(0, column) = s[column];
        r.at(1, column) = u[column];
        r.at(2, column) = -f[column];
    }
    r.at(0, 3) = -dot(s, eye);
    r.at(1, 3) = -dot(u, eye);
    r.at(2, 3) = dot(f, eye);
    return r;
}

// A perspective projection like glFrustum: at(3,2) = -1 and at(3,3) = 0 make the output w equal to
// -z. Equal left and right, bottom and top, or near and far divide by zero.
Mat4 Mat4::frustum(float left, float right, float bottom, float top, float near, float far)
{
    Mat4 r;
    r.at(0, 0) = 2 * near / (right - left);
    r.at(0, 2) = (right + left) / (right - left);
    r.at(1, 1) = 2 * near / (top - bottom);
    r.at(1, 2) = (top + bottom) / (top - bottom);
    r.at(2, 2) = -(far + near) / (far - near);
    r.at(2, 3) = -2 * far * near / (far - near);
    r.at(3, 2) = -1;
    r.at(3, 3) = 0;
    return r;
}

// An orthographic projection like glOrtho, mapping the box onto the cube from -1 to 1; near and
// far are distances along -z.
Mat4 Mat4::ortho(float left, float right, float bottom, float top, float near, float far)
{
    Mat4 r;
    r.at(0, 0) = 2 / (right - left);
    r.at(1, 1) = 2 / (top - bottom);
    r.at(2, 2) = -2 / (far - near);
    r.at(0, 3) = -(right + left) / (right - left);
    r.at(1, 3) = -(top + bottom) / (top - bottom);
    r.at(2, 3) = -(far + near) / (far - near);
    return r;
}

// Each entry is a row of this matrix dotted with a column of o.
Mat4 Mat4::operator*(const Mat4& o) const
{
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += at(row, k) * o.at(k, column);
            r.at(row, column) = sum;
        }
    return r;
}

Mat4 Mat4::transposed() const
{
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            r.at(row, column) = at(column, row);
    return r;
}

// This holds only for a rotation plus a translation: the result is R transposed with translation
// -R^T t. Example: a pure translation by (1,2,3) gives a translation by (-1,-2,-3).
Mat4 Mat4::rigidInverse() const
{
    Mat4 r = rotationPart().transposed();
    const Vec3 t{at(0, 3), at(1, 3), at(2, 3)};
    const Vec3 back = r.transformVector(t);
    r.at(0, 3) = -back.x;
    r.at(1, 3) = -back.y;
    r.at(2, 3) = -back.z;
    return r;
}

// No perspective divide is done, so projection matrices need their w handled elsewhere.
Vec3 Mat4::transformPoint(const Vec3& p) const
{
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
}

Vec3 Mat4::transformVector(const Vec3& v) const
{
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

// The translation is dropped; the copy keeps only the upper 3x3 block.
Mat4 Mat4::rotationPart() const
{
    Mat4 r;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r.at(row, column) = at(row, column);
    return r;
}

} // namespace tamblin::engine
