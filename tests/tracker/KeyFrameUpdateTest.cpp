// Placing a key frame from tracks with known projections: direction, scale,
// sign, triangulation and the fallback when no track spans the two frames.
#include "tracker/KeyFrameUpdate.h"
#include "tracker/CameraGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace tamblin::tracker {
namespace {

constexpr int kLastKeyFrame = 0;
constexpr int kFrame = 4;

Mat3 turnAboutY(float degrees)
{
    const float c = std::cos(degrees * 3.1415927f / 180.0f);
    const float s = std::sin(degrees * 3.1415927f / 180.0f);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

float degreesBetween(const Vec3& a, const Vec3& b)
{
    return std::acos(std::clamp(dot(normalised(a), normalised(b)), -1.0f, 1.0f)) * 180.0f / 3.1415927f;
}

// Key frame 0 at the origin looking along +z, the camera now at `centre`,
// turned by 4 degrees, and a grid of points 4 to 7 units ahead seen by both.
struct TwoViews {
    CameraIntrinsics k;
    Mat3 r0 = turnAboutY(0.0f);
    Mat3 rc = turnAboutY(4.0f);
    Vec3 centre{0.4f, 0.05f, 0.1f};
    std::vector<Vec3> points;
    std::vector<Track> tracks;
    std::vector<Feature> corners;
    CameraPath path;

    TwoViews()
    {
        path.centres.push_back({0.0f, 0.0f, 0.0f});
        path.rotations.push_back(r0);
        path.frames.push_back(kLastKeyFrame);
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 5; ++j) {
                add({-1.2f + 0.35f * static_cast<float>(i), -0.6f + 0.3f * static_cast<float>(j),
                     4.0f + 0.4f * static_cast<float>((i + 2 * j) % 8)});
            }
        }
    }

    // A track seen from the key frame on, and the corner it has now; `seenNow`
    // overrides where the corner is.
    void add(const Vec3& x) { addSeen(x, x); }
    void addSeen(const Vec3& atKey, const Vec3& now)
    {
        const Point2 first = projectPoint(k, r0, {0.0f, 0.0f, 0.0f}, atKey);
        Track track(kLastKeyFrame, first.x, first.y, {10.0f, 20.0f, 30.0f});
        for (int f = kLastKeyFrame + 1; f < kFrame; ++f) {
            track.append(first.x, first.y);
        }
        const Point2 last = projectPoint(k, rc, centre, now);
        track.append(last.x, last.y);
        Feature corner;
        corner.x = last.x;
        corner.y = last.y;
        corner.trackId = static_cast<int>(tracks.size());
        tracks.push_back(track);
        points.push_back(atKey);
        corners.push_back(corner);
    }

    Vec3 update(const Vec3& currentCentre = {0.0f, 0.0f, 0.0f}, bool verbose = true)
    {
        KeyFrameScratch scratch;
        const KeyFrameInput input{corners, rc, r0, kLastKeyFrame, kFrame, currentCentre, verbose};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Vec3 placed = keyFrameUpdate(k, input, tracks, path, scratch);
        log = testing::internal::GetCapturedStderr();
        output = testing::internal::GetCapturedStdout();
        return placed;
    }

    std::string log; // the log's lines (standard error)
    std::string output; // standard output, where no diagnostic line belongs
};

TEST(KeyFrameUpdate, WithNoKnownPointsTheSecondKeyFrameIsAtDistanceOneAlongTheTrueDirection)
{
    // The direction comes out of the pair sampling with either sign; every
    // draw must end up pointing the true way.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        TwoViews views;
        const Vec3 placed = views.update();
        EXPECT_NEAR(norm(placed), 1.0f, 1e-5f);
        EXPECT_LT(degreesBetween(placed, views.centre), 0.5f);
        ASSERT_EQ(views.path.centres.size(), 2u);
        EXPECT_EQ(views.path.centres[1], placed);
        EXPECT_NE(views.log.find("\t\t[ Robust T ] \tinliers=40\tscore="), std::string::npos) << views.log;
        // Points are triangulated at the scale of a unit baseline.
        const float unit = 1.0f / norm(views.centre);
        for (std::size_t i = 0; i < views.tracks.size(); ++i) {
            ASSERT_TRUE(views.tracks[i].hasPoint) << i;
            EXPECT_LT(norm(sub(views.tracks[i].point, scale(views.points[i], unit))), 0.02f * unit) << i;
        }
    }
}

TEST(KeyFrameUpdate, KnownPointsGiveTheScale)
{
    std::srand(7);
    TwoViews views;
    for (std::size_t i = 0; i < views.tracks.size(); ++i) {
        views.tracks[i].point = views.points[i];
        views.tracks[i].hasPoint = true;
    }
    const Vec3 placed = views.update();
    EXPECT_LT(norm(sub(placed, views.centre)), 0.01f);
}

TEST(KeyFrameUpdate, PointsSeenUnderTwoDegreesApartGiveNoScale)
{
    std::srand(8);
    TwoViews views;
    // Far points: their rays from the two cameras are nearly parallel, so
    // even a known (here wrong) point cannot measure the scale.
    views.points.clear();
    views.tracks.clear();
    views.corners.clear();
    for (int i = 0; i < 12; ++i) {
        views.add({-40.0f + 7.0f * static_cast<float>(i), -5.0f + static_cast<float>(i % 3) * 4.0f,
                   60.0f + 3.0f * static_cast<float>(i)});
    }
    for (Track& track : views.tracks) {
        track.point = {100.0f, 0.0f, 0.0f};
        track.hasPoint = true;
    }
    EXPECT_NEAR(norm(views.update()), 1.0f, 1e-5f);
}

TEST(KeyFrameUpdate, OneCornerBehindTheCamerasDoesNotTurnThePathAround)
{
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        TwoViews views;
        // A mismatched corner consistent with the motion whose rays meet
        // behind both cameras, as a point mirrored through them would.
        const Vec3 mirrored{-0.2f, -0.1f, -6.0f};
        views.addSeen(scale(mirrored, -1.0f), mirrored);
        const Point2 atKey = views.tracks.back().observationAt(kLastKeyFrame);
        ASSERT_LT(reprojectionError(views.k, views.r0, {0.0f, 0.0f, 0.0f}, atKey, mirrored), 1e-3f);
        EXPECT_LT(degreesBetween(views.update(), views.centre), 0.5f);
    }
}

TEST(KeyFrameUpdate, CornersThatDoNotFitTheGeometryAreRejected)
{
    std::srand(9);
    TwoViews views;
    // Seen 30 pixels off where the point would appear.
    const Vec3 x{0.3f, 0.2f, 5.0f};
    views.addSeen(x, add(x, {0.0f, 30.0f * 5.0f / 596.0f, 0.0f}));
    views.update();
    EXPECT_TRUE(views.tracks.back().rejected);
    EXPECT_FALSE(views.tracks.back().hasPoint);
    EXPECT_FALSE(views.tracks.front().rejected);
}

TEST(KeyFrameUpdate, WithoutSharedTracksTheKeyFrameGoesWhereResectionLastPlacedTheCamera)
{
    TwoViews views;
    views.path.centres[0] = {1.0f, 2.0f, 3.0f};
    for (Feature& corner : views.corners) {
        corner.trackId = -1;
    }
    const Vec3 followed{1.5f, 2.0f, 3.25f};
    EXPECT_EQ(views.update(followed), followed);
    EXPECT_EQ(views.path.centres.back(), followed);
    // Nothing was estimated, so nothing was logged.
    EXPECT_EQ(views.log, "");
}

// The robust translation's line is one of the tracker's diagnostic lines:
// at a quiet tracker's key frames it is not written at all.
TEST(KeyFrameUpdate, WritesTheRobustTranslationLineOnlyForAVerboseTracker)
{
    std::srand(1);
    TwoViews quiet;
    quiet.update({0.0f, 0.0f, 0.0f}, false);
    EXPECT_EQ(quiet.log, "");
    EXPECT_EQ(quiet.output, "");
    std::srand(1);
    TwoViews verbose;
    verbose.update({0.0f, 0.0f, 0.0f}, true);
    EXPECT_EQ(verbose.log.rfind("tamblin[verbose] \t\t[ Robust T ] \tinliers=40\tscore=", 0), 0u) << verbose.log;
    EXPECT_EQ(verbose.output, "");
}

} // namespace
} // namespace tamblin::tracker
