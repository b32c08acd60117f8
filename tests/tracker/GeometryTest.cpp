/*
 * Checks the tracker's camera geometry and its robust estimators against scenes built from exact
 * projections. The helpers give every test the same ingredients: yaw makes a rotation about the
 * vertical axis, scenePoints draws points ahead of the cameras, and spoil overwrites a fixed 30%
 * of one view's observations with random pixels and records which ones. Scenes come from
 * fixed-seed generators, so inlier counts can be asserted exactly. The tests that reseed the C
 * library's rand() check that the estimators do not depend on it.
 */
#include "tracker/CameraGeometry.h"
#include "tracker/PreemptiveScoring.h"
#include "tracker/RobustResection.h"
#include "tracker/RobustTranslation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace tamblin::tracker {
namespace {

// Default intrinsics used by every test except the aspect test; the principal-ray check below
// shows that pixel (320, 180) maps onto the optical axis.
const CameraIntrinsics kK{};

// Camera-to-world rotation turning the camera by `degrees` about the
// world's vertical (y) axis.
Mat3 yaw(double degrees)
{
    // Degrees are converted to radians in double, then narrowed to the matrix's float.
    const float c = static_cast<float>(std::cos(degrees * std::numbers::pi / 180.0));
    const float s = static_cast<float>(std::sin(degrees * std::numbers::pi / 180.0));
    // yaw(0) gives the identity, which the aspect test relies on.
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

// The comparison is strict, so a tolerance of zero never passes.
bool near(const Vec3& a, const Vec3& b, float tolerance) { return norm(sub(a, b)) < tolerance; }

// Random points in a box in front of both cameras of the test scenes.
std::vector<Vec3> scenePoints(int n, std::mt19937& random)
{
    // A lateral spread of ±2, a vertical spread of ±1.2 after the 0.6 factor, and depths of 5 to 9
    // keep the points ahead of cameras placed near the origin.
    std::uniform_real_distribution<float> across(-2.0f, 2.0f);
    std::uniform_real_distribution<float> depth(5.0f, 9.0f);
    std::vector<Vec3> points;
    for (int i = 0; i < n; ++i) {
        points.push_back({across(random), across(random) * 0.6f, depth(random)});
    }
    return points;
}

// Replaces every third observation or so (30%) by a random pixel.
void spoil(std::vector<Point2>& observations, std::vector<bool>& spoiled, std::mt19937& random)
{
    std::uniform_real_distribution<float> px(0.0f, 640.0f);
    std::uniform_real_distribution<float> py(0.0f, 360.0f);
    // Flags are reset first, so a reused vector carries no marks from an earlier scene.
    spoiled.assign(observations.size(), false);
    // In each block of ten, positions 1, 4 and 7 are replaced, so exactly 30 of 100 or 18 of 60
    // observations are spoiled; the robust tests' counts of 70 and 42 clean points come from this.
    for (std::size_t i = 0; i < observations.size(); i += 10) {
        for (std::size_t k : {i + 1, i + 4, i + 7}) {
            if (k < observations.size()) {
                observations[k] = {px(random), py(random)};
                spoiled[k] = true;
            }
        }
    }
}

TEST(CameraGeometry, ProjectionInvertsThePixelRay)
{
    const Mat3 r = yaw(25);
    const Vec3 c{0.5f, -0.2f, 1.0f};
    for (const Point2 pixel : {Point2{320, 180}, Point2{10.5f, 300.25f}, Point2{600, 20}}) {
        // Walking 4 units along the pixel's ray from the centre gives a point that must project
        // back onto the same pixel, both at the image centre and away from it.
        const Vec3 x = add(c, scale(pixelRay(kK, r, pixel.x, pixel.y), 4.0f));
        const Point2 back = projectPoint(kK, r, c, x);
        EXPECT_NEAR(back.x, pixel.x, 1e-3f);
        EXPECT_NEAR(back.y, pixel.y, 1e-3f);
        // Offsetting the observation by (3, -4) must give an error of 5, which shows the error is
        // the Euclidean pixel distance.
        EXPECT_NEAR(reprojectionError(kK, r, c, {pixel.x + 3.0f, pixel.y - 4.0f}, x), 5.0f, 1e-3f);
    }
    // The principal ray is the rotation's third column.
    const Vec3 axis = pixelRay(kK, r, 320, 180);
    EXPECT_TRUE(near(axis, column(r, 2), 1e-6f));
    // A point in the focal plane has no image.
    const Vec3 beside = add(c, column(r, 0));
    // The rotation's first column is perpendicular to the optical axis, so this point has zero
    // depth; the error must be infinite, neither NaN nor finite.
    EXPECT_TRUE(std::isinf(reprojectionError(kK, r, c, {320, 180}, beside)));
}

TEST(CameraGeometry, AspectScalesTheVerticalFocalLength)
{
    const CameraIntrinsics k{300, 200, 500, 1.5f, 0};
    const Mat3 identity = yaw(0);
    // With an identity rotation, the pixel 50 right of and 75 below (300, 200) gives x = 50 / 500
    // = 0.1 and y = 75 / (500 * 1.5) = 0.1, so the aspect scales the focal length only vertically.
    const Vec3 ray = pixelRay(k, identity, 300 + 50, 200 + 75);
    EXPECT_FLOAT_EQ(ray[0], 0.1f);
    EXPECT_FLOAT_EQ(ray[1], 0.1f);
}

TEST(Triangulate, RecoversAPointSeenFromSeveralViews)
{
    const Vec3 truth{0.3f, -0.4f, 6.0f};
    const std::vector<Mat3> rotations = {yaw(0), yaw(-10), yaw(12)};
    const std::vector<Vec3> centres = {{0, 0, 0}, {1, 0.1f, 0}, {-1, 0, 0.5f}};
    std::vector<Point2> observations;
    for (std::size_t v = 0; v < 3; ++v) {
        observations.push_back(projectPoint(kK, rotations[v], centres[v], truth));
    }
    // The observations are exact, so two views already fix the point, and adding the third must
    // not move it by more than 1e-3.
    const auto two
        = triangulate(kK, std::span(rotations).first(2), std::span(centres).first(2), std::span(observations).first(2));
    const auto three = triangulate(kK, rotations, centres, observations);
    ASSERT_TRUE(two && three);
    EXPECT_TRUE(near(*two, truth, 1e-3f));
    EXPECT_TRUE(near(*three, truth, 1e-3f));
}

TEST(Triangulate, FailsForOneViewOrParallelRays)
{
    const std::vector<Mat3> rotations = {yaw(0), yaw(0)};
    const std::vector<Vec3> centres = {{0, 0, 0}, {0, 0, 1}};
    const std::vector<Point2> observations = {{320, 180}, {320, 180}};
    // A single view gives one ray and nothing to intersect it with.
    EXPECT_FALSE(triangulate(kK, std::span(rotations).first(1), std::span(centres).first(1), std::span(observations).first(1)));
    // Both centres on the same principal ray: the rays coincide.
    EXPECT_FALSE(triangulate(kK, rotations, centres, observations));
    // No rotation (all zeros): every ray is zero.
    const std::vector<Mat3> none(2, Mat3{});
    EXPECT_FALSE(triangulate(kK, none, std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}, observations));
}

TEST(SamplePairs, DrawsDistinctOrderedPairsOrAllOfThem)
{
    std::vector<IndexPair> pairs;
    std::minstd_rand random(7);
    // One item makes no pair at all.
    samplePairs(10, 1, random, pairs);
    EXPECT_TRUE(pairs.empty());
    samplePairs(10, 5, random, pairs); // 10 = 5*4/2: all of them
    EXPECT_EQ(pairs.size(), 10u);
    // Four items have only 4*3/2 = 6 pairs, so the request for 500 is cut down to all six.
    samplePairs(500, 4, random, pairs);
    EXPECT_EQ(pairs.size(), 6u);

    // Few items, as many as the tracker's corners can be, and more.
    struct Case {
        int wanted;
        int items;
    };
    // 12 items offer 66 pairs, 256 items 32640 and 300 items 44850, so each request is below the
    // total and must be met exactly.
    for (const Case c : {Case{40, 12}, Case{500, 256}, Case{500, 300}}) {
        SCOPED_TRACE(testing::Message() << c.wanted << " of " << c.items);
        std::minstd_rand seeded(7);
        samplePairs(c.wanted, c.items, seeded, pairs); // fewer than all of them
        ASSERT_EQ(pairs.size(), static_cast<std::size_t>(c.wanted));
        std::set<std::pair<int, int>> seen;
        for (const IndexPair p : pairs) {
            // Each pair is ordered i < j and lies within the item range.
            EXPECT_LT(p.i, p.j);
            EXPECT_GE(p.i, 0);
            EXPECT_LT(p.j, c.items);
            seen.insert({p.i, p.j});
        }
        // A set as large as the list means no pair was drawn twice.
        EXPECT_EQ(seen.size(), pairs.size());
        // The generator is the only source: the same seed gives the same
        // pairs, whatever the C library's rand() was left at.
        std::vector<IndexPair> again;
        std::minstd_rand reseeded(7);
        std::srand(99);
        samplePairs(c.wanted, c.items, reseeded, again);
        EXPECT_TRUE(std::equal(pairs.begin(), pairs.end(), again.begin(), again.end(),
                               [](IndexPair a, IndexPair b) { return a.i == b.i && a.j == b.j; }));
    }
}

TEST(PreemptiveScoring, BlockSizeFollowsTheHypothesisCount)
{
    struct Case {
        int hypotheses;
        int items;
        int block;
    };
    const Case cases[] = {
        {500, 300, 37}, // k = 8
        {500, 1000, 50}, // capped at 50
        {200, 100, 14}, // k = 7
        {256, 64, 8}, // exact power of two: k = 8
        {2, 10, 10}, // k = 1
        {1, 10, 10}, // k = 0 counts as 1
        {500, 5, 1}, // 5 / 8 = 0 would never cut
    };
    for (const Case& c : cases) {
        // The rows fit block = items / k, where k is the floor of log2 of the hypothesis count
        // raised to at least 1, with the result kept between 1 and 50; for example 300 /
        // floor(log2 500) = 300 / 8 = 37.
        EXPECT_EQ(preemptiveBlockSize(c.hypotheses, c.items), c.block) << c.hypotheses << " " << c.items;
    }
}

TEST(PreemptiveScoring, KeepsTheBestAndBreaksTiesByIndex)
{
    std::vector<ScoredHypothesis> scratch;
    // A hypothesis scores its index's distance from a target, whatever the item, so the lowest
    // score must win; with 64 hypotheses over 40 items the winner is hypothesis 37.
    const auto distanceTo
        = [](float target) { return [target](int h, int) { return std::fabs(static_cast<float>(h) - target); }; };
    EXPECT_EQ(preemptiveWinner(scratch, 64, 40, distanceTo(37.0f)), 37);
    // 3 and 4 score the same: the lower index wins.
    EXPECT_EQ(preemptiveWinner(scratch, 8, 20, distanceTo(3.5f)), 3);
    // With no hypotheses there is no winner, and -1 is returned.
    EXPECT_EQ(preemptiveWinner(scratch, 0, 20, distanceTo(3.0f)), -1);
}

// Camera 1 sits at the origin turned by -4 degrees and camera 2 sits at c2 turned by 6 degrees;
// only view2 is spoiled, so 30 of 100 correspondences are wrong.
struct TwoViewScene {
    Mat3 r1 = yaw(-4);
    Mat3 r2 = yaw(6);
    Vec3 c2 = {1.0f, 0.2f, 0.3f};
    std::vector<Point2> view1;
    std::vector<Point2> view2;
    std::vector<bool> spoiled;

    explicit TwoViewScene(int n)
    {
        // The fixed seed makes the scene identical in every test that builds one.
        std::mt19937 random(11);
        for (const Vec3& x : scenePoints(n, random)) {
            view1.push_back(projectPoint(kK, r1, {0, 0, 0}, x));
            view2.push_back(projectPoint(kK, r2, c2, x));
        }
        spoil(view2, spoiled, random);
    }
};

TEST(RobustTranslation, RecoversTheDirectionDespiteThirtyPercentOutliers)
{
    std::srand(1);
    const TwoViewScene scene(100);
    RobustWorkspace workspace;
    // The false argument turns logging off; the workspace keeps the per-pair inlier flags that are
    // read below.
    const auto estimate = robustTranslation(kK, scene.r1, scene.r2, scene.view1, scene.view2, 500, false, workspace);
    ASSERT_TRUE(estimate);
    // The direction is known up to its sign.
    const float agreement = std::fabs(dot(estimate->direction, normalised(scene.c2)));
    EXPECT_GT(agreement, std::cos(1.0f * std::numbers::pi_v<float> / 180.0f));
    EXPECT_NEAR(norm(estimate->direction), 1.0f, 1e-5f);
    int trueInliersFound = 0;
    for (std::size_t i = 0; i < scene.spoiled.size(); ++i) {
        // Counts the clean pairs that are flagged as inliers; all 70 must be found.
        trueInliersFound += !scene.spoiled[i] && workspace.inliers[i];
    }
    EXPECT_EQ(trueInliersFound, 70);
    EXPECT_GE(estimate->inlierCount, 70);
    // The upper bound lets up to three spoiled pairs land close enough to count as inliers.
    EXPECT_LE(estimate->inlierCount, 73);
    EXPECT_LT(estimate->meanError, 0.000025f);
}

// The estimate depends on the frames alone: whatever else in the program
// has drawn from the C library's rand(), the same input gives the same
// direction and inliers.
TEST(RobustTranslation, TheSameInputGivesTheSameEstimate)
{
    const TwoViewScene scene(100);
    std::vector<std::pair<Vec3, std::vector<std::uint8_t>>> runs;
    for (const unsigned seed : {1u, 12345u}) {
        std::srand(seed);
        RobustWorkspace workspace;
        const auto estimate = robustTranslation(kK, scene.r1, scene.r2, scene.view1, scene.view2, 500, false, workspace);
        ASSERT_TRUE(estimate);
        runs.emplace_back(estimate->direction, workspace.inliers);
    }
    // The results are compared exactly, with no tolerance.
    EXPECT_EQ(runs[0].first, runs[1].first);
    EXPECT_EQ(runs[0].second, runs[1].second);
}

TEST(RobustTranslation, WritesItsLogLineOnlyWhenAsked)
{
    std::srand(1);
    const TwoViewScene scene(30);
    RobustWorkspace workspace;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(robustTranslation(kK, scene.r1, scene.r2, scene.view1, scene.view2, 500, true, workspace));
    const std::string line = testing::internal::GetCapturedStderr();
    // rfind at position 0 matches only at the start, so this checks the line's prefix.
    EXPECT_EQ(line.rfind("tamblin[verbose] \t\t[ Robust T ] \tinliers=", 0), 0u) << line;
    EXPECT_NE(line.find("\tscore="), std::string::npos);
    EXPECT_EQ(line.back(), '\n');
    testing::internal::CaptureStderr();
    ASSERT_TRUE(robustTranslation(kK, scene.r1, scene.r2, scene.view1, scene.view2, 500, false, workspace));
    // With logging off, nothing at all reaches standard error.
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
}

TEST(RobustTranslation, FailsWithoutEnoughPairsOrRotations)
{
    RobustWorkspace workspace;
    const TwoViewScene scene(10);
    // A single correspondence cannot form a pair.
    EXPECT_FALSE(robustTranslation(kK, scene.r1, scene.r2, std::span(scene.view1).first(1), std::span(scene.view2).first(1), 500,
                                   true, workspace));
    // No motion data: every ray is zero and no hypothesis spans a direction.
    EXPECT_FALSE(robustTranslation(kK, Mat3{}, Mat3{}, scene.view1, scene.view2, 500, false, workspace));
}

// One camera at centre, turned by 15 degrees, sees known world points; 18 of the 60 features are
// spoiled.
struct ResectionScene {
    Mat3 r = yaw(15);
    Vec3 centre = {-0.7f, 0.3f, 0.4f};
    std::vector<Vec3> points;
    std::vector<Point2> features;
    std::vector<bool> spoiled;

    explicit ResectionScene(int n)
    {
        std::mt19937 random(5);
        points = scenePoints(n, random);
        for (const Vec3& x : points) {
            features.push_back(projectPoint(kK, r, centre, x));
        }
        spoil(features, spoiled, random);
    }
};

TEST(RobustResection, RecoversTheCentreDespiteThirtyPercentOutliers)
{
    std::srand(3);
    const ResectionScene scene(60);
    RobustWorkspace workspace;
    testing::internal::CaptureStderr();
    const auto estimate = robustResection(kK, scene.r, scene.features, scene.points, 200, true, workspace);
    const std::string line = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(estimate);
    EXPECT_TRUE(near(estimate->centre, scene.centre, 1e-3f));
    EXPECT_EQ(estimate->inlierCount, 42);
    EXPECT_LT(estimate->meanError, 0.05f);
    for (std::size_t i = 0; i < scene.spoiled.size(); ++i) {
        // The flags must match the clean set both ways: no clean feature is missed and no spoiled
        // one is accepted.
        EXPECT_EQ(workspace.inliers[i] != 0, !scene.spoiled[i]) << i;
    }
    // The verbose line reports the same 42 inliers.
    EXPECT_EQ(line.rfind("tamblin[verbose] \t\t[ Robust Resection ] \tinliers=42\tscore=", 0), 0u) << line;
}

TEST(RobustResection, FailsForFewerThanTwoCorrespondences)
{
    RobustWorkspace workspace;
    const ResectionScene scene(5);
    // One correspondence, and then none, both fail; the end of this test shows that two are the
    // minimum.
    EXPECT_FALSE(robustResection(kK, scene.r, std::span(scene.features).first(1), std::span(scene.points).first(1), 200, false,
                                 workspace));
    EXPECT_FALSE(robustResection(kK, scene.r, {}, {}, 200, false, workspace));
    // A feature whose ray is parallel to the world z = 0 plane cannot enter
    // the normal equations; it counts as an outlier, never as NaN.
    {
        // A 90-degree yaw points the optical axis along world x.
        const Mat3 sideways = yaw(90);
        const Vec3 c{0.2f, 0.1f, -0.3f};
        std::vector<Vec3> points = {{4, 0.5f, 1}, {6, -0.4f, -1}, {5, 0.2f, 0.5f}, {7, 0.3f, -0.2f}, {5, 0, -0.3f}};
        std::vector<Point2> seen;
        for (const Vec3& x : points) {
            seen.push_back(projectPoint(kK, sideways, c, x));
        }
        seen.back() = {320, 180}; // the principal ray: (1, 0, 0) in the world
        const auto estimate = robustResection(kK, sideways, seen, points, 200, false, workspace);
        ASSERT_TRUE(estimate);
        // The four regular features still fix the centre to within 1e-3.
        EXPECT_TRUE(near(estimate->centre, c, 1e-3f));
        EXPECT_EQ(estimate->inlierCount, 4);
        EXPECT_EQ(workspace.inliers.back(), 0);
    }
    // Two exact correspondences are enough.
    std::vector<Point2> exact
        = {projectPoint(kK, scene.r, scene.centre, scene.points[0]), projectPoint(kK, scene.r, scene.centre, scene.points[2])};
    std::vector<Vec3> points = {scene.points[0], scene.points[2]};
    const auto estimate = robustResection(kK, scene.r, exact, points, 200, false, workspace);
    ASSERT_TRUE(estimate);
    EXPECT_TRUE(near(estimate->centre, scene.centre, 1e-3f));
}

} // namespace
} // namespace tamblin::tracker
