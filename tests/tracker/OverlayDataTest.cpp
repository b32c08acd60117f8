// The overlay's point list, its centre and scale, and the track record the
// points come from.
#include "tracker/OverlayData.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamblin::tracker {
namespace {

// A track over frames [first, last] with a point, or none.
Track trackOver(int first, int last, std::optional<Vec3> point, std::array<float, 3> colour = {1, 2, 3})
{
    // The first observation is (0, 0) at frame first, and each append adds the next frame with x
    // equal to its number, so the track is continuous from first to last.
    Track track(first, 0.0f, 0.0f, colour);
    for (int f = first + 1; f <= last; ++f) {
        track.append(static_cast<float>(f), 0.0f);
    }
    // Without a point, hasPoint is left as the constructor set it, so overlayPoints has a track to
    // skip.
    if (point) {
        track.point = *point;
        track.hasPoint = true;
    }
    return track;
}

TEST(TrackRecord, GrowsFrameByFrameAndKnowsWhereItIsContinuous)
{
    Track track(5, 1.0f, 2.0f, {0, 0, 0});
    // Two floats per frame, so 128 floats hold the first 64 frames.
    EXPECT_EQ(track.observations.capacity(), 128u);
    for (int f = 6; f < 5 + 64; ++f) {
        track.append(static_cast<float>(f), 0.0f);
    }
    // 64 frames fill the 128 floats; the next one doubles the storage.
    EXPECT_EQ(track.observations.capacity(), 128u);
    // This is the 65th frame, so 65 x 2 = 130 floats exceed 128 and the capacity doubles to 256.
    track.append(100.0f, 0.0f);
    EXPECT_EQ(track.observations.capacity(), 256u);
    EXPECT_EQ(track.observationCount, 130);
    // 65 frames starting at frame 5 end at frame 69.
    EXPECT_EQ(track.lastFrame(), 69);
    EXPECT_TRUE(track.continuousAt(5));
    EXPECT_TRUE(track.continuousAt(69));
    EXPECT_FALSE(track.continuousAt(70));
    EXPECT_FALSE(track.continuousAt(4));
    EXPECT_EQ(track.observationAt(5).y, 2.0f);
    EXPECT_EQ(track.observationAt(40).x, 40.0f);
    // Observations are filed by position and not by x: frame 69 holds the 100 that was appended
    // last.
    EXPECT_EQ(track.observationAt(69).x, 100.0f);
}

TEST(OverlayPoints, KeepsTracksWithPointsSeenInThreeKeyFramesInTrackOrder)
{
    const std::vector<int> keyFrames{0, 5, 10};
    std::vector<Track> tracks;
    // Frames 0..10 reach key frames 0, 5 and 10, while frames 3..12 reach only 5 and 10.
    tracks.push_back(trackOver(0, 10, Vec3{1, 1, 1}, {10, 20, 30})); // three key frames
    tracks.push_back(trackOver(3, 12, Vec3{2, 2, 2})); // two
    tracks.push_back(trackOver(0, 12, std::nullopt)); // no point
    tracks.push_back(trackOver(0, 10, Vec3{3, 3, 3})); // rejected
    tracks.back().rejected = true;
    tracks.push_back(trackOver(0, 11, Vec3{4, 5, 6}, {40, 50, 60})); // three

    EXPECT_EQ(keyFramesSeeing(tracks[0], keyFrames), 3);
    EXPECT_EQ(keyFramesSeeing(tracks[1], keyFrames), 2);
    // The stale 99 must not survive: the output holds only the two kept tracks, each as three
    // position floats followed by three colour floats.
    std::vector<float> points{99.0f};
    overlayPoints(tracks, keyFrames, points);
    const std::vector<float> expected{1, 1, 1, 10, 20, 30, 4, 5, 6, 40, 50, 60};
    EXPECT_EQ(points, expected);
}

// Points sit 0.01 apart along x, so 20 of them span 0.19, which is less than 1, and the scale
// stays 1.
std::vector<float> pointsAlongX(int n)
{
    std::vector<float> points;
    for (int i = 0; i < n; ++i) {
        points.insert(points.end(), {static_cast<float>(i) * 0.01f, 0.0f, 0.0f, 7.0f, 8.0f, 9.0f});
    }
    return points;
}

TEST(OverlayNormalisation, WithTwentyPointsOnlyTheKeyFrameCentresPlaceTheCentre)
{
    std::vector<float> points = pointsAlongX(20);
    std::vector<float> centres{0.0f, 0.0f, 0.0f, 0.22f, 0.11f, -0.33f};
    const OverlayNormalisation n = normaliseOverlay(points, centres);
    // Sum of w c over (1 + sum of w), both key frames weighing 5.
    EXPECT_FLOAT_EQ(n.avg[0], 5.0f * 0.22f / 11.0f);
    EXPECT_FLOAT_EQ(n.avg[1], 5.0f * 0.11f / 11.0f);
    EXPECT_FLOAT_EQ(n.avg[2], 5.0f * -0.33f / 11.0f);
    EXPECT_FLOAT_EQ(n.scale, 1.0f);
}

TEST(OverlayNormalisation, WithTwentyOnePointsATrimmedMeanOfThePointsEntersTheCentre)
{
    // x = 0, 1, ..., 20: the outer fifth is cut (5..15 kept, 11 values); of
    // those, indices 2..8 (values 7..13, sum 70) are summed and 6 counted.
    std::vector<float> points;
    for (int i = 0; i < 21; ++i) {
        // Writing x from 20 down to 0 tests that the trim works on values and not on input
        // positions.
        points.insert(points.end(), {static_cast<float>(20 - i), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    }
    std::vector<float> centres{2.0f, 0.0f, 0.0f};
    const OverlayNormalisation n = normaliseOverlay(points, centres);
    // (70 + 10) / 12 gives 6.667.
    EXPECT_FLOAT_EQ(n.avg[0], (70.0f + 5.0f * 2.0f) / (1.0f + 6.0f + 5.0f));
    // The cloud spans 20 units in x.
    EXPECT_FLOAT_EQ(n.scale, 1.0f / 20.0f);
    // points[0] has x = 20 and is shifted by the centre, then divided by the 20-unit extent.
    EXPECT_FLOAT_EQ(points[0], (20.0f - n.avg[0]) / 20.0f);
    EXPECT_FLOAT_EQ(centres[0], (2.0f - n.avg[0]) / 20.0f);
    // Colours are left alone.
    EXPECT_EQ(points[3], 0.0f);
}

TEST(OverlayNormalisation, TheNewestNineKeyFramesWeighDoubleFromElevenOn)
{
    struct Case {
        int keyFrames;
        float expected;
    };
    // x = index: with 10 key frames all weigh 5 (sum 225, count 51); with
    // 11 the last nine weigh 10 (sum 5 + 540, count 1 + 10 + 90).
    for (const Case c : {Case{10, 225.0f / 51.0f}, Case{11, 545.0f / 101.0f}}) {
        SCOPED_TRACE(c.keyFrames);
        std::vector<float> points;
        std::vector<float> centres;
        for (int i = 0; i < c.keyFrames; ++i) {
            centres.insert(centres.end(), {static_cast<float>(i), 0.0f, 0.0f});
        }
        EXPECT_FLOAT_EQ(normaliseOverlay(points, centres).avg[0], c.expected);
    }
}

TEST(OverlayNormalisation, ScaleShrinksToTheLargestExtentAndNeverEnlarges)
{
    struct Case {
        float extent;
        float scale;
    };
    // An extent below 1 keeps the scale at 1, an extent of 4 gives 1/4, and a zero extent still
    // gives 1.
    for (const Case c : {Case{0.5f, 1.0f}, Case{4.0f, 0.25f}, Case{0.0f, 1.0f}}) {
        SCOPED_TRACE(c.extent);
        std::vector<float> points{0.0f, 0.0f, 0.0f, 0, 0, 0, 0.0f, c.extent, 0.0f, 0, 0, 0};
        std::vector<float> centres{0.0f, 0.0f, 0.1f * c.extent};
        const OverlayNormalisation n = normaliseOverlay(points, centres);
        EXPECT_FLOAT_EQ(n.scale, c.scale);
        // overlayPosition applies the same shift and scale to any position, so it must agree with
        // points[7], the normalised y of the second point.
        const Vec3 position = overlayPosition({1.0f, c.extent, 2.0f}, n);
        EXPECT_FLOAT_EQ(position[1], c.scale * (c.extent - n.avg[1]));
        EXPECT_FLOAT_EQ(points[7], c.scale * (c.extent - n.avg[1]));
    }
}

TEST(OverlaySnapshot, CopiesThePathAndNormalisesIt)
{
    CameraPath path;
    // The centres span 4 in x, which sets the scale to 0.25. Their x values sum to 6 at weight 5
    // over 1 + 15, and the single point is too few to enter the centre.
    path.centres = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}};
    // Each rotation is flattened to nine floats, which gives 27 in all. rotations[0] is the first
    // entry of the identity.
    path.rotations = {Mat3{1, 0, 0, 0, 1, 0, 0, 0, 1}, Mat3{}, Mat3{}};
    path.frames = {0, 4, 8};
    std::vector<Track> tracks{trackOver(0, 9, Vec3{2, 1, 0}, {5, 6, 7})};
    OverlaySnapshot snapshot;
    takeOverlaySnapshot(tracks, path, snapshot);
    ASSERT_EQ(snapshot.points.size(), 6u);
    ASSERT_EQ(snapshot.centres.size(), 9u);
    ASSERT_EQ(snapshot.rotations.size(), 27u);
    EXPECT_EQ(snapshot.rotations[0], 1.0f);
    const OverlayNormalisation& n = snapshot.normalisation;
    EXPECT_FLOAT_EQ(n.scale, 0.25f);
    EXPECT_FLOAT_EQ(n.avg[0], 5.0f * 6.0f / 16.0f);
    EXPECT_FLOAT_EQ(snapshot.centres[6], 0.25f * (4.0f - n.avg[0]));
    EXPECT_FLOAT_EQ(snapshot.points[1], 0.25f * (1.0f - n.avg[1]));
    // The colour 7 passes through without normalisation.
    EXPECT_EQ(snapshot.points[5], 7.0f);
}

} // namespace
} // namespace tamblin::tracker
