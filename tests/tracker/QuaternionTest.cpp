/*
 * Tests rotationToQuaternion, which returns a quaternion as (x, y, z, w). Rotations are built from
 * an axis and an angle, converted, and then rebuilt as matrices with matrixOf so they can be
 * compared with the input entry by entry. The round-trip cases are named after the form they are
 * meant to exercise: a positive trace, or a half turn where one of x, y or z is the largest
 * component. A second test fixes the exact values and the sign of w for the positive-trace case.
 */
#include "tracker/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tamblin::tracker {
namespace {

// Rotation matrix of the unit quaternion (x, y, z, w).
Mat3 matrixOf(const std::array<double, 4>& q)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {static_cast<float>(1 - 2 * (y * y + z * z)), static_cast<float>(2 * (x * y - z * w)),
            static_cast<float>(2 * (x * z + y * w)),     static_cast<float>(2 * (x * y + z * w)),
            static_cast<float>(1 - 2 * (x * x + z * z)), static_cast<float>(2 * (y * z - x * w)),
            static_cast<float>(2 * (x * z - y * w)),     static_cast<float>(2 * (y * z + x * w)),
            static_cast<float>(1 - 2 * (x * x + y * y))};
}

// Rotation by `degrees` about a unit axis.
Mat3 turn(Vec3 axis, double degrees)
{
    // This is the half angle in radians: degrees times pi over 180, halved.
    const double half = degrees * std::numbers::pi / 360.0;
    const double s = std::sin(half);
    return matrixOf({axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)});
}

TEST(RotationToQuaternion, RoundTripsThroughEveryBranch)
{
    struct Case {
        const char* name;
        Mat3 r;
    };
    const Case cases[] = {
        {"identity (trace 3)", turn({0, 0, 1}, 0)},
        {"small turn (trace > 0)", turn(normalised({1, 2, 3}), 30)},
        {"half turn about x (x largest)", turn({1, 0, 0}, 180)},
        {"half turn about y (y largest)", turn({0, 1, 0}, 180)},
        {"half turn about z (z largest)", turn({0, 0, 1}, 180)},
        {"large turn about a tilted axis", turn(normalised({-1, 0.2f, 0.4f}), 160)},
        {"large turn, z dominant", turn(normalised({0.1f, -0.3f, 1}), 170)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto q = rotationToQuaternion(c.r);
        // The result must be a unit quaternion, or matrixOf would not give a rotation.
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-6);
        const Mat3 back = matrixOf(q);
        for (std::size_t i = 0; i < 9; ++i) {
            // The matrices are compared instead of the quaternions, because q and -q give the same
            // rotation.
            EXPECT_NEAR(back[i], c.r[i], 1e-5) << i;
        }
    }
}

// Here the trace is 1, which is positive. The round trip would also accept -q, so this test fixes
// the sign of w as positive.
TEST(RotationToQuaternion, UsesTheTraceFormWithPositiveW)
{
    // 90 degrees about z: (0, 0, sin 45, cos 45).
    const Mat3 r = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const auto q = rotationToQuaternion(r);
    EXPECT_NEAR(q[0], 0.0, 1e-9);
    EXPECT_NEAR(q[1], 0.0, 1e-9);
    EXPECT_NEAR(q[2], std::sqrt(0.5), 1e-7);
    EXPECT_NEAR(q[3], std::sqrt(0.5), 1e-7);
}

} // namespace
} // namespace tamblin::tracker
