/*
 * Checks how device attitudes become model rotations. adaptAttitude rearranges and negates the
 * sensor matrix's rows for each interface orientation. GyroControl turns each accepted sample into
 * the rotation since the last one it kept. The tests feed samples to increment, apply each
 * returned step to a camera, and check three things: that the steps compose to the whole turn,
 * that tiny angle changes give no step and leave the stored matrix alone, and that a requested
 * reference makes the next step the identity.
 */
#include "Engine/viewer/GyroControl.h"
#include "Engine/viewer/ViewCamera.h"

#include <gtest/gtest.h>

namespace tamblin::engine {
namespace {

using platform::camera::Attitude;

// Compares all 16 entries one by one so a failure names the element; the tolerance absorbs float
// rounding from composed rotations.
void expectSameMatrix(const Mat4& actual, const Mat4& expected, float tolerance = 1e-5f)
{
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// An attitude turned by yaw about z then pitch about x, with its matrix
// row by row as the motion sensor gives it.
Attitude attitude(float yawDegrees, float pitchDegrees)
{
    const Mat4 r = Mat4::rotation(yawDegrees, {0, 0, 1}) * Mat4::rotation(pitchDegrees, {1, 0, 0});
    Attitude a;
    // Only the upper 3x3 of the rotation is copied, row-major into m.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            a.m[size_t(row) * 3 + size_t(column)] = r.at(row, column);
    // The angles are kept in radians as well, so 10 degrees becomes about 0.1745; roll keeps its
    // default.
    a.yaw = yawDegrees / kDegreesPerRadian;
    a.pitch = pitchDegrees / kDegreesPerRadian;
    return a;
}

TEST(GyroAdaptation, RowsFollowTheInterfaceOrientation)
{
    Attitude a;
    a.m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        int orientation;
        std::array<float, 9> rows;
    };
    // Orientation 1 keeps the rows and 2 negates the first two. Orientation 3 puts the negated
    // second row first and the first row second, and 4 swaps them with the sign on the new second
    // row. The third row never changes, and orientations outside 1 to 4, such as 0 and 5, give the
    // identity.
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},    {2, {-1, -2, -3, -4, -5, -6, 7, 8, 9}}, {3, {-4, -5, -6, 1, 2, 3, 7, 8, 9}},
        {4, {4, 5, 6, -1, -2, -3, 7, 8, 9}}, {0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},       {5, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const Mat4 adapted = adaptAttitude(a, c.orientation);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(adapted.at(row, column), c.rows[size_t(row * 3 + column)]);
            // Rows 0 to 2 have a zero fourth column and the corner is 1, so the adapted matrix
            // carries no translation.
            EXPECT_EQ(adapted.at(row, 3), 0);
        }
        EXPECT_EQ(adapted.at(3, 3), 1);
    }
}

TEST(GyroControl, ModelTurnsByExactlyTheIncrementsSinceTheReference)
{
    ViewCamera camera;
    camera.setViewSize(400, 300);
    BoundingBox bounds{{-1, -1, -1}, {3, 1, 1}, false};
    camera.home(bounds);
    const Mat4 home = camera.model;
    GyroControl gyro;
    const std::vector<Attitude> sequence{attitude(10, 5), attitude(14, 5), attitude(20, -3), attitude(35, 12)};
    // Each step is the previous kept matrix transposed times the new one. The inner factors
    // cancel: (A0^T A1)(A1^T A2)(A2^T A3) = A0^T A3.
    for (const Attitude& a : sequence) {
        const auto step = gyro.increment(a, 1);
        ASSERT_TRUE(step);
        camera.rotateAboutTargetInModel(*step);
    }
    // The first attitude is the reference; the model has turned by the
    // device's rotation from there to the last, about the pivot.
    const Mat4 total = adaptAttitude(sequence.front(), 1).transposed() * adaptAttitude(sequence.back(), 1);
    expectSameMatrix(camera.model.rotationPart(), (home * total).rotationPart());
    // The pivot (the box centre) has not moved.
    EXPECT_NEAR(camera.model.transformPoint({1, 0, 0}).x, camera.target.x, 1e-5);
    EXPECT_NEAR(camera.model.transformPoint({1, 0, 0}).y, camera.target.y, 1e-5);
    EXPECT_NEAR(camera.model.transformPoint({1, 0, 0}).z, camera.target.z, 1e-5);
}

TEST(GyroControl, ChangesOfAThousandthOfARadianOrLessAreNoise)
{
    GyroControl gyro;
    Attitude start = attitude(0, 0);
    ASSERT_TRUE(gyro.increment(start, 3));
    Attitude small = start;
    // The absolute changes of 0.0004 and 0.0006 add up to exactly 0.001, so the sample is dropped;
    // its matrix m is unchanged as well.
    small.yaw += 0.0004;
    small.roll -= 0.0006;
    EXPECT_FALSE(gyro.increment(small, 3)) << "0.001 in all is not above the threshold";
    Attitude moved = attitude(1, 0);
    const auto step = gyro.increment(moved, 3);
    ASSERT_TRUE(step);
    // The skipped sample did not become the stored matrix.
    expectSameMatrix(*step, adaptAttitude(start, 3).transposed() * adaptAttitude(moved, 3));
    expectSameMatrix(gyro.stored(), adaptAttitude(moved, 3));
}

TEST(GyroControl, ReferenceRequestMakesTheNextSampleAStillStart)
{
    GyroControl gyro;
    ASSERT_TRUE(gyro.increment(attitude(0, 0), 1));
    // After reset and requestReference, the next sample, though turned 40 and 10 degrees, yields
    // the identity and becomes the reference.
    gyro.reset();
    gyro.requestReference();
    EXPECT_TRUE(gyro.awaitingReference());
    const auto step = gyro.increment(attitude(40, 10), 1);
    ASSERT_TRUE(step);
    expectSameMatrix(*step, Mat4::identity());
    EXPECT_FALSE(gyro.awaitingReference());
}

} // namespace
} // namespace tamblin::engine
