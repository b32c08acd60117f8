// A camera that only turns: the rotation from the motion sensor explains all
// image motion, so no parallax builds up and no key frame is made, and every
// track must keep each observation under the frame it was seen in.
#include "SyntheticRun.h"

#include "tracker/CameraGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tamblin::tracker::test {
namespace {

TEST(TrackerPan, TurningInPlaceMakesNoKeyFrameAndKeepsTracksInStep)
{
    // One degree a frame, about 10 pixels of image motion.
    constexpr int kFrames = 16;
    SyntheticFeed feed(workingSizeSequence(synth::PathKind::Rotate, kFrames, 15.0));
    Tracker tracker;
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    for (int f = 1; f < kFrames; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        ASSERT_EQ(feed.feed(tracker, f), TS_OK);
        EXPECT_LT(tracker.parallaxStatistic(), 1.0f);
    }

    // From a fixed centre the world ray to a point never changes: every
    // observation of a track, seen through the rotation of its own frame,
    // must point the way its first one does. Observations filed under a
    // neighbouring frame would be a degree off each.
    const synth::SequenceGenerator& g = feed.generator();
    int checked = 0;
    double sum = 0.0;
    for (const Track& track : tracker.tracks()) {
        const Point2 first = track.observationAt(track.firstFrame);
        const Vec3 ray0 = normalised(pixelRay(g.intrinsics(), g.pose(track.firstFrame).rotation, first.x, first.y));
        for (int f = track.firstFrame + 1; f <= track.lastFrame(); ++f) {
            const Point2 seen = track.observationAt(f);
            const Vec3 ray = normalised(pixelRay(g.intrinsics(), g.pose(f).rotation, seen.x, seen.y));
            const float degrees = std::acos(std::min(1.0f, dot(ray0, ray))) * 180.0f / 3.1415927f;
            sum += degrees;
            ++checked;
        }
    }
    ASSERT_GT(checked, 1000);
    EXPECT_LT(sum / checked, 0.25);
}

} // namespace
} // namespace tamblin::tracker::test
