/*
 * Tests the viewer's camera, ray picking and touch handling without GL. toScreen projects model
 * points through the camera's modelView and projection into normalised device coordinates, so
 * tests can check where things land after home() or a gesture. RayPick is checked on hand-placed
 * panels and against nearestHitOfEveryTriangle on a crumpled grid. The Touches fixture builds two
 * upright panels, homes a 400x300 camera on them and builds a RayPick. Each test then feeds
 * TouchControl began, moved and ended sequences. They check pivot picking, trackball turns, twist,
 * pan, the pinch distance guard, inertia and that three fingers do nothing.
 */
#include "Engine/viewer/RayPick.h"
#include "Engine/viewer/TouchControl.h"
#include "Engine/viewer/Trackball.h"
#include "Engine/viewer/ViewCamera.h"
#include "Engine/viewer/ViewerFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tamblin::engine {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
// Half of the 45-degree field, in radians.
constexpr float kHalfField = 22.5f / kDegreesPerRadian;

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expectSameMatrix(const Mat4& actual, const Mat4& expected, float tolerance = 1e-4f)
{
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

// Where a model point lands in normalised device coordinates.
Vec3 toScreen(const ViewCamera& camera, const Vec3& modelPoint)
{
    const Vec3 eye = camera.modelView().transformPoint(modelPoint);
    const Mat4 p = camera.projection();
    const float w = -eye.z;
    // Divides by -eye.z, the perspective w, so the view centre maps to (0, 0); the returned z is
    // that depth in front of the eye.
    return {(p.at(0, 0) * eye.x + p.at(0, 2) * eye.z) / w, (p.at(1, 1) * eye.y + p.at(1, 2) * eye.z) / w, w};
}

struct ViewSize {
    int width;
    int height;
};

BoundingBox box(Vec3 low, Vec3 high) { return {{low.x, low.y, low.z}, {high.x, high.y, high.z}, false}; }

// The home view shows the whole box with a margin all round and fills the
// frame in its tighter direction, whatever the box's shape and the view's.
TEST(HomeView, FramesTheWholeBoxWithAMarginOnEveryView)
{
    struct Shape {
        const char* name;
        BoundingBox bounds;
    };
    const Shape shapes[] = {
        {"wide", box({-2, -1, -1}, {2, 1, 1})},
        {"tall", box({0, 0, 0}, {1, 4, 6})},
        {"deep", box({-0.5f, -5, -0.5f}, {0.5f, 5, 0.5f})},
        {"flat", box({-1, 0, -1}, {1, 0, 1})},
    };
    // Two landscape and two portrait view sizes.
    const ViewSize views[] = {{1024, 680}, {768, 936}, {480, 232}, {320, 392}};
    for (const ViewSize view : views) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(testing::Message() << shape.name << " on " << view.width << "x" << view.height);
            ViewCamera camera;
            camera.setViewSize(view.width, view.height);
            camera.home(shape.bounds);
            const BoundingBox& b = shape.bounds;
            const Vec3 centre{(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2};
            expectNear(camera.target, centre);
            // z is up on the screen and the centre in the middle.
            expectNear(toScreen(camera, centre), {0, 0, camera.targetDistance()});
            // A point above the centre in z shows higher on screen.
            EXPECT_GT(toScreen(camera, centre + Vec3{0, 0, 0.5f}).y, 0);
            float reach = 0;
            for (int corner = 0; corner < 8; ++corner) {
                // Bits 0, 1 and 2 of corner pick max or min on x, y and z, so 0..7 visit all eight
                // corners.
                const Vec3 p{corner & 1 ? b.max[0] : b.min[0], corner & 2 ? b.max[1] : b.min[1],
                             corner & 4 ? b.max[2] : b.min[2]};
                const Vec3 onScreen = toScreen(camera, p);
                EXPECT_LE(std::abs(onScreen.x), ViewCamera::kFramedFraction + 1e-4f);
                EXPECT_LE(std::abs(onScreen.y), ViewCamera::kFramedFraction + 1e-4f);
                reach = std::max({reach, std::abs(onScreen.x), std::abs(onScreen.y)});
            }
            // The farthest corner reaches exactly kFramedFraction, so the box fills the frame in
            // its tighter direction and no further.
            EXPECT_NEAR(reach, ViewCamera::kFramedFraction, 1e-3f);
        }
    }
}

TEST(Projection, FrustumOfFortyFiveDegreesFromNearToFar)
{
    ViewCamera camera;
    camera.setViewSize(kWidth, kHeight);
    const Mat4 p = camera.projection();
    // With the near plane at 0.01, p(1,1) = near / top = 1 / tan(22.5°) ≈ 2.414; p(0,0) is that
    // over the aspect 400/300, ≈ 1.811.
    const float top = 0.01f * std::tan(kHalfField);
    EXPECT_NEAR(p.at(1, 1), 0.01f / top, 1e-3);
    EXPECT_NEAR(p.at(0, 0), 0.01f / (top * kWidth / kHeight), 1e-3);
    // Depth maps near to -1 and far to +1.
    const auto depth = [&](float z) { return (p.at(2, 2) * z + p.at(2, 3)) / -z; };
    EXPECT_NEAR(depth(-0.01f), -1, 1e-4);
    EXPECT_NEAR(depth(-1000), 1, 1e-4);
}

TEST(RayPick, FindsTheNearestHitInFrontOfTheOrigin)
{
    Mesh mesh;
    mesh.materials.resize(1);
    mesh.chunks.push_back(test::uprightRectangle(-1, -1, 1, 1, 0, 0));
    mesh.chunks.push_back(test::uprightRectangle(-1, -1, 1, 1, 2, 0));
    mesh.chunks.push_back(test::uprightRectangle(-1, -1, 1, 1, -3, 0));
    const RayPick pick(mesh);
    // The cases below put the three panels across x and z at y = 0, 2 and -3, two triangles each.
    EXPECT_EQ(pick.triangleCount(), 6u);
    struct Case {
        const char* name;
        Ray ray;
        std::optional<float> distance;
    };
    // From y = 5 the y = 2 panel is 3 away; from y = 1 the y = 0 panel is 1 away and the y = 2
    // panel is behind. Starting on the y = 0 face gives 3, the y = -3 panel, so a hit at zero
    // distance is not taken. A direction of length 2 gives 1.5, so distance is measured in
    // direction lengths.
    const Case cases[] = {
        {"from the front", {{0.2f, 5, 0.3f}, {0, -1, 0}}, 3.0f},
        {"from between", {{0.2f, 1, 0.3f}, {0, -1, 0}}, 1.0f},
        {"looking away", {{0.2f, 5, 0.3f}, {0, 1, 0}}, std::nullopt},
        {"beside", {{1.5f, 5, 0}, {0, -1, 0}}, std::nullopt},
        {"parallel", {{0, 1, 0}, {1, 0, 0}}, std::nullopt},
        {"starting on a face", {{0, 0, 0}, {0, -1, 0}}, 3.0f},
        {"long direction", {{0, 5, 0}, {0, -2, 0}}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = pick.nearestHit(c.ray);
        ASSERT_EQ(hit.has_value(), c.distance.has_value());
        if (hit) {
            EXPECT_NEAR(*hit, *c.distance, 1e-5);
        }
    }
}

TEST(RayPick, AgreesWithTestingEveryTriangle)
{
    // A crumpled sheet of many triangles, so that the hierarchy is deep.
    Mesh mesh;
    mesh.materials.resize(1);
    MeshChunk chunk;
    const int n = 40;
    // 41x41 = 1681 vertices fit uint16 indices; 40x40 cells give 3200 triangles.
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = float(i) / n * 2 - 1;
            const float z = float(j) / n * 2 - 1;
            chunk.positions.insert(chunk.positions.end(), {x, 0.3f * std::sin(7 * x) * std::cos(5 * z), z});
            chunk.texcoords.insert(chunk.texcoords.end(), {0, 0});
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const auto v = [&](int a, int b) { return uint16_t(b * (n + 1) + a); };
            chunk.indices.insert(chunk.indices.end(),
                                 {v(i, j), v(i + 1, j), v(i, j + 1), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1)});
        }
    mesh.chunks.push_back(chunk);
    const RayPick pick(mesh);
    for (int k = 0; k < 200; ++k) {
        // 200 fixed rays from above, each aimed mostly down, compared within a few ULPs with the
        // brute-force result.
        const Ray ray{{std::sin(float(k)) * 1.2f, 2 + std::cos(float(k) * 0.7f), std::cos(float(k) * 1.3f)},
                      normalize({std::sin(float(k) * 0.3f) * 0.3f, -1, std::cos(float(k) * 2.1f) * 0.3f})};
        const std::optional<float> brute = nearestHitOfEveryTriangle(mesh, ray);
        const auto fast = pick.nearestHit(ray);
        ASSERT_EQ(fast.has_value(), brute.has_value()) << "ray " << k;
        if (fast) {
            EXPECT_FLOAT_EQ(*fast, *brute) << "ray " << k;
        }
    }
}

class Touches : public testing::Test {
protected:
    void SetUp() override
    {
        mesh.materials.resize(1);
        // Panels facing the eye at the home view: a wide one at the left
        // edge and a narrow one at the right edge, nothing between them.
        mesh.chunks.push_back(test::uprightRectangle(-2, -1, -1, 1, 0, 0));
        mesh.chunks.push_back(test::uprightRectangle(1.9f, -1, 2, 1, 0, 0));
        camera.setViewSize(kWidth, kHeight);
        camera.home(mesh.boundingBox());
        // Rebuilt after the mesh is filled in.
        pick = RayPick(mesh);
    }
    void drag(ScreenPoint from, ScreenPoint to)
    {
        touch.touchesBegan(camera, pick, {from});
        touch.touchesMoved(camera, {to});
    }

    Mesh mesh;
    ViewCamera camera;
    RayPick pick;
    TouchControl touch;
};

TEST_F(Touches, TapOnTheMeshMovesThePivotAndAMissKeepsIt)
{
    const Vec3 before = camera.target;
    // The middle is between the panels: a miss.
    touch.touchesBegan(camera, pick, {{kWidth / 2.0f, kHeight / 2.0f}});
    touch.touchesEnded(0);
    expectNear(camera.target, before);
    // An eighth in from the left edge, on the centre line: the panel at
    // y = 0 (world z = 0 once turned upright).
    touch.touchesBegan(camera, pick, {{kWidth / 8.0f, kHeight / 2.0f}});
    touch.touchesEnded(0);
    EXPECT_NEAR(camera.target.z, 0, 1e-4);
    EXPECT_NEAR(camera.target.y, 0, 1e-4);
    EXPECT_LT(camera.target.x, before.x);
}

TEST_F(Touches, TwoFingersPickFromTheirMidpoint)
{
    const Vec3 before = camera.target;
    // Midpoint (299.5, 150) misses both panels; the next pair's midpoint (50, 150) is an eighth in
    // from the left, on the wide panel.
    touch.touchesBegan(camera, pick, {{kWidth - 1.0f, 10}, {kWidth / 2.0f, kHeight - 10.0f}});
    expectNear(camera.target, before);
    touch.touchesBegan(camera, pick, {{0, kHeight / 2.0f}, {kWidth / 4.0f, kHeight / 2.0f}});
    EXPECT_LT(camera.target.x, before.x);
}

TEST_F(Touches, ThreeFingersDoNothing)
{
    const ViewCamera before = camera;
    const std::vector<ScreenPoint> three{{10, 10}, {50, 50}, {100, 20}};
    touch.touchesBegan(camera, pick, three);
    touch.touchesMoved(camera, {{30, 10}, {80, 50}, {150, 20}});
    touch.touchesEnded(0);
    // No spin is left to run.
    EXPECT_FALSE(touch.stepInertia(camera));
    expectNear(camera.eye, before.eye);
    expectNear(camera.target, before.target);
    expectSameMatrix(camera.model, before.model);
}

TEST_F(Touches, OneFingerDragTurnsTheModelLikeATrackballAboutThePivot)
{
    const ScreenPoint from{kWidth / 2.0f + 100, kHeight / 2.0f};
    const ScreenPoint to{kWidth / 2.0f + 130, kHeight / 2.0f + 10};
    const Mat4 before = camera.model;
    const Vec3 pivot = camera.target;
    // Predicted from the lifted points: axis a x b, twice their angle.
    const Vec3 a = liftToTrackball(from, kWidth, kHeight);
    const Vec3 b = liftToTrackball(to, kWidth, kHeight);
    const float degrees = 2 * std::acos(dot(normalize(a), normalize(b))) * kDegreesPerRadian;
    // Move the pivot to the origin, rotate, move back, all after the model as it was.
    const Mat4 expected = Mat4::translation(pivot) * Mat4::rotation(degrees, cross(a, b)) * Mat4::translation(-pivot) * before;
    touch.touchesBegan(camera, pick, {from}); // a miss: the pivot stays
    touch.touchesMoved(camera, {to});
    expectSameMatrix(camera.model, expected);
    // The near surface follows the finger: a point in front of the pivot
    // moves right and down on the screen.
    const Vec3 front = before.rigidInverse().transformPoint(pivot + Vec3{0, 0, 0.5f});
    const Vec3 moved = camera.modelView().transformPoint(front);
    EXPECT_GT(moved.x, 0);
    EXPECT_LT(moved.y, 0);
}

TEST(Trackball, LiftsOntoTheSphereInsideAndTheHyperbolaOutside)
{
    // Half the 400x300 diagonal: sqrt(200² + 150²) = 250; at the centre (200, 150) the lift is the
    // full radius.
    const float radius = std::sqrt(200.0f * 200 + 150.0f * 150);
    EXPECT_NEAR(liftToTrackball({200, 150}, kWidth, kHeight).z, radius, 1e-3);
    const float d = 100;
    // 100 px off centre, still on the sphere: sqrt(62500 - 10000) ≈ 229.1.
    EXPECT_NEAR(liftToTrackball({200 + d, 150}, kWidth, kHeight).z, std::sqrt(radius * radius - d * d), 1e-3);
    const float outside = 190;
    // 190 px off centre is past r/√2 ≈ 176.8, so the hyperbola gives 62500 / 380 ≈ 164.5.
    EXPECT_NEAR(liftToTrackball({200, 150 - outside}, kWidth, kHeight).z, radius * radius / 2 / outside, 1e-3);
    // Screen y grows downward but lifted y grows upward, so 150 - 190 lifts to +190.
    EXPECT_NEAR(liftToTrackball({200, 150 - outside}, kWidth, kHeight).y, outside, 1e-3) << "y is up";
    EXPECT_EQ(trackballTurn({10, 10}, {10, 10}, kWidth, kHeight).degrees, 0);
}

TEST_F(Touches, TwistBelowTwoRadiansTurnsAboutTheLineOfSightAndLargerIsIgnored)
{
    const ScreenPoint centre{kWidth / 2.0f, kHeight / 2.0f};
    const auto fingersAt = [&](float angle) {
        // Two fingers 120 px apart, symmetric about the view centre, on a line at the given angle.
        const ScreenPoint offset{60 * std::cos(angle), 60 * std::sin(angle)};
        return std::vector<ScreenPoint>{{centre.x - offset.x, centre.y - offset.y}, {centre.x + offset.x, centre.y + offset.y}};
    };
    // Twists of 2 and beyond in size are ignored, 1.99 is applied; SetUp re-homes the camera for
    // each twist.
    for (float twist : {1.0f, 1.99f, 2.0f, 2.5f, -2.0f}) {
        SCOPED_TRACE(twist);
        SetUp();
        touch.touchesBegan(camera, pick, fingersAt(0));
        const Mat4 before = camera.model;
        const Vec3 eye = camera.eye;
        touch.touchesMoved(camera, fingersAt(twist));
        expectNear(camera.eye, eye, 1e-3f);
        if (std::abs(twist) >= 2) {
            expectSameMatrix(camera.model, before);
            continue;
        }
        const Mat4 expected = Mat4::translation(camera.target)
            * Mat4::rotation(twist * kDegreesPerRadian, camera.target - camera.eye) * Mat4::translation(-camera.target) * before;
        expectSameMatrix(camera.model, expected, 1e-3f);
    }
}

TEST_F(Touches, PanKeepsThePointUnderTheFingersUnderThem)
{
    // Fingers on the panel: the point under their midpoint becomes the
    // pivot, which the eye then looks at (the middle of the view).
    touch.touchesBegan(camera, pick, {{50, 140}, {70, 160}});
    const Vec3 pivot = camera.target;
    ASSERT_LT(pivot.x, -1);
    const ScreenPoint start{kWidth / 2.0f, kHeight / 2.0f};
    const Vec3 modelPoint = camera.model.rigidInverse().transformPoint(pivot);
    const Vec3 sight = camera.target - camera.eye;
    // Both fingers move by (+40, -20), so the pivot, now at the view centre (200, 150), must end
    // at (240, 130).
    touch.touchesMoved(camera, {{90, 120}, {110, 140}});
    const Vec3 ndc = toScreen(camera, modelPoint);
    // NDC back to pixels; y is flipped since screen y grows downward.
    EXPECT_NEAR((ndc.x + 1) / 2 * kWidth, start.x + 40, 0.1);
    EXPECT_NEAR((1 - ndc.y) / 2 * kHeight, start.y - 20, 0.1);
    // Eye and target move together: the view turns no further.
    expectNear(camera.target - camera.eye, sight);
}

TEST_F(Touches, PinchMovesTheEyeAlongTheLineOfSightUnlessPastTheFarGuard)
{
    struct Case {
        const char* name;
        float eyeDistance;
        float previousSpread;
        float currentSpread;
        bool moves;
    };
    // The new distance is eyeDistance * previousSpread / currentSpread: 10 gives 5 and 20. 490
    // doubling to 980 is allowed; 500 to 1000 and 900 to 1080 are refused and the eye stays.
    const Case cases[] = {
        {"spread: closer", 10, 100, 200, true},
        {"pinch: farther", 10, 200, 100, true},
        {"pinch to 980", 490, 200, 100, true},
        {"pinch past 990", 500, 200, 100, false},
        {"pinch from far past the guard", 900, 120, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera.target = {0, 0, 0};
        camera.eye = {0, 0, c.eyeDistance};
        const ScreenPoint mid{kWidth / 2.0f, kHeight / 2.0f};
        // An empty RayPick, so beginning the pinch cannot move the target.
        touch.touchesBegan(camera, RayPick(), {{mid.x - c.previousSpread / 2, mid.y}, {mid.x + c.previousSpread / 2, mid.y}});
        touch.touchesMoved(camera, {{mid.x - c.currentSpread / 2, mid.y}, {mid.x + c.currentSpread / 2, mid.y}});
        touch.touchesEnded(0);
        const float expected = c.moves ? c.eyeDistance * c.previousSpread / c.currentSpread : c.eyeDistance;
        expectNear(camera.eye, {0, 0, expected}, 1e-3f);
        expectNear(camera.target, {0, 0, 0});
    }
}

TEST_F(Touches, InertiaRepeatsTheLastStepSlowingDownUntilItStops)
{
    struct Case {
        const char* name;
        ScreenPoint last; // the final step from (270, 150)
        int maxFrames;
    };
    // The step's start closes in on its end by a fifth per frame: a gentle
    // release and a hard flick both die within half a second at 60 frames.
    const Case cases[] = {{"gentle", {300, 160}, 18}, {"flick", {670, 150}, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drag({250, 150}, {270, 150});
        // The drag from 250 to 270, then the final step that sets the spin.
        touch.touchesMoved(camera, {c.last});
        touch.touchesEnded(0);
        ASSERT_TRUE(touch.spinning());
        int frames = 0;
        std::vector<float> angles;
        while (touch.spinning() && frames < 100) {
            const Mat4 before = camera.model;
            EXPECT_TRUE(touch.stepInertia(camera));
            // The turn of one inertia frame, from the (0,0) element of the relative rotation,
            // clamped into acos's domain.
            angles.push_back(std::acos(std::clamp((camera.model * before.rigidInverse()).rotationPart().at(0, 0), -1.0f, 1.0f)));
            ++frames;
        }
        EXPECT_FALSE(touch.spinning());
        // More than 5 frames but no more than maxFrames; after stopping, stepInertia reports
        // nothing, and the first frame's turn exceeds the last's.
        EXPECT_GT(frames, 5);
        EXPECT_LE(frames, c.maxFrames);
        EXPECT_FALSE(touch.stepInertia(camera));
        EXPECT_GT(angles.front(), angles.back());
    }
}

// A drag about a pivot at the model's edge swings the rest of it; the
// model's middle stays in the middle of the view all the same.
TEST_F(Touches, TurningAboutAnEdgeKeepsTheModelInView)
{
    const BoundingBox bounds = mesh.boundingBox();
    const Vec3 middle{(bounds.min[0] + bounds.max[0]) / 2, (bounds.min[1] + bounds.max[1]) / 2,
                      (bounds.min[2] + bounds.max[2]) / 2};
    const Mat4 start = camera.model;
    ScreenPoint finger{kWidth / 8.0f, kHeight / 2.0f}; // on the left panel: the pivot is at the edge
    touch.touchesBegan(camera, pick, {finger});
    for (int step = 0; step < 40; ++step) {
        // 40 steps of 8 px drag the finger 320 px to the right in all.
        finger.x += 8;
        touch.touchesMoved(camera, {finger});
        const Vec3 onScreen = toScreen(camera, middle);
        ASSERT_LE(std::abs(onScreen.x), ViewCamera::kCentreReach + 1e-3f) << "step " << step;
        ASSERT_LE(std::abs(onScreen.y), ViewCamera::kCentreReach + 1e-3f) << "step " << step;
    }
    touch.touchesEnded(0);
    while (touch.stepInertia(camera)) {
        const Vec3 onScreen = toScreen(camera, middle);
        ASSERT_LE(std::abs(onScreen.x), ViewCamera::kCentreReach + 1e-3f);
    }
    // Turned a good way all the same.
    const float turned = std::acos(std::clamp((camera.model * start.rigidInverse()).rotationPart().at(0, 0), -1.0f, 1.0f));
    // For all that, the model has turned more than 60 degrees.
    EXPECT_GT(turned * kDegreesPerRadian, 60);
}

TEST_F(Touches, ANewTouchStopsTheSpinAndTwoFingerGesturesLeaveNone)
{
    drag({250, 150}, {300, 150});
    touch.touchesEnded(0);
    // A 50 px drag released leaves a spin.
    ASSERT_TRUE(touch.spinning());
    touch.touchesBegan(camera, pick, {{10, 10}});
    EXPECT_FALSE(touch.spinning());
    touch.touchesEnded(0);
    EXPECT_FALSE(touch.spinning()) << "a tap without a drag leaves no spin";
    touch.touchesBegan(camera, pick, {{100, 100}, {200, 200}});
    // A two-finger move released leaves no spin.
    touch.touchesMoved(camera, {{90, 90}, {210, 210}});
    touch.touchesEnded(0);
    EXPECT_FALSE(touch.spinning());
}

} // namespace
} // namespace tamblin::engine
