/*
 * Changes device attitudes into model rotations. adaptAttitude copies the attitude's row-major 3x3
 * matrix into a Mat4, reordering and negating its first two rows by orientation code.
 * GyroControl::increment skips frames whose yaw, pitch and roll barely changed. Otherwise it
 * returns the rotation from the stored matrix to the new one and stores the new one, so applying
 * the returned steps in order follows the device. requestReference makes the next accepted
 * attitude the start, and its step is then the identity.
 */
#include "Engine/viewer/GyroControl.h"

#include <cmath>

namespace tamblin::engine {

Mat4 adaptAttitude(const platform::camera::Attitude& attitude, int orientation)
{
    using Row = Vec3;
    const auto row = [&](int r) {
        const size_t first = size_t(r) * 3;
        return Row{float(attitude.m[first]), float(attitude.m[first + 1]), float(attitude.m[first + 2])};
    };
    const Row r1 = row(0);
    const Row r2 = row(1);
    const Row r3 = row(2);
    Row rows[3];
    // Codes 2 to 4 negate or swap the first two rows, which turns the matrix about its third axis;
    // the third row never changes.
    switch (orientation) {
    case 1:
        rows[0] = r1, rows[1] = r2, rows[2] = r3;
        break;
    case 2:
        rows[0] = -r1, rows[1] = -r2, rows[2] = r3;
        break;
    case 3:
        rows[0] = -r2, rows[1] = r1, rows[2] = r3;
        break;
    case 4:
        rows[0] = r2, rows[1] = -r1, rows[2] = r3;
        break;
    default:
        return Mat4::identity();
    }
    Mat4 adapted;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            adapted.at(r, c) = rows[r][c];
    return adapted;
}

std::optional<Mat4> GyroControl::increment(const platform::camera::Attitude& attitude, int orientation)
{
    // m_previous is updated on every call, even one that is skipped below, so a slow drift made of
    // steps each under the threshold never builds up into a step.
    const std::optional<platform::camera::Attitude> previous = m_previous;
    m_previous = attitude;
    if (previous) {
        const double change = std::abs(attitude.yaw - previous->yaw) + std::abs(attitude.pitch - previous->pitch)
            + std::abs(attitude.roll - previous->roll);
        // Example: changes of 0.0004, 0.0003 and 0.0002 add up to 0.0009, so the frame is skipped.
        // The negated form also skips a NaN sum. The first call has nothing to compare with and
        // always goes on.
        if (!(change > kThreshold))
            return std::nullopt;
    }
    const Mat4 current = adaptAttitude(attitude, orientation);
    // With the reference taken from this same attitude, the step below is transpose(current) x
    // current, which is the identity for a rotation matrix.
    if (m_bInitGyro) {
        m_nGyroInitMat = current;
        m_bInitGyro = false;
    }
    // For a rotation matrix the transpose is its inverse, so step is the turn that leads from the
    // stored attitude to the current one.
    const Mat4 step = m_nGyroInitMat.transposed() * current;
    m_nGyroInitMat = current;
    return step;
}

// m_bInitGyro is left alone, so the next step is measured from the identity unless
// requestReference is called as well.
void GyroControl::reset() { m_nGyroInitMat = Mat4::identity(); }

} // namespace tamblin::engine
