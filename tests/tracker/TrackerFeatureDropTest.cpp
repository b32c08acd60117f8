// A key frame made because most reference corners were lost: the tracks are
// not extended in that frame, yet the new corners take them over. Tracking
// on from there must never file a position under the wrong frame.
#include "TestImages.h"

#include "tracker/Tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tamblin::tracker {
namespace {

constexpr Mat3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr double kFlatGrey = 128.0;

// The texture moved `shift` pixels to the right, flat grey over the columns
// [blankBegin, blankEnd). Corners are lost where the grey covers them.
struct DrawnFrame {
    std::vector<std::uint8_t> grey;
    std::vector<std::uint8_t> bgra;

    DrawnFrame(double shift, int blankBegin, int blankEnd)
    {
        grey = test::drawImage(kWorkingWidth, kWorkingHeight, [&](double x, double y) {
            return x >= blankBegin && x < blankEnd ? kFlatGrey : test::blockTexture(x - shift, y);
        });
        for (std::uint8_t v : grey) {
            bgra.insert(bgra.end(), {v, v, v, 255});
        }
    }
};

TEST(TrackerFeatureDrop, TracksTakenOverAtAFeatureDropKeyFrameStayInStep)
{
    // Each frame hides about 40% of the corners still followed, so that no
    // frame loses half of them while the fourth keeps fewer than a fifth of
    // the key frame's corners; the rest of the image stays textured, so the
    // key frame finds corners.
    const int blanks[][2] = {{0, 0}, {0, 260}, {260, 404}, {404, 490}, {490, 542}, {0, 0}, {0, 0}};
    Tracker tracker(true);
    for (int f = 0; f < 7; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const DrawnFrame frame(f, blanks[f][0], blanks[f][1]);
        testing::internal::CaptureStderr();
        const TrackerStatus status
            = tracker.processFrame(frame.bgra.data(), frame.grey.data(), kWorkingWidth, kWorkingHeight, kIdentity, false);
        const std::string log = testing::internal::GetCapturedStderr();
        if (f == 0 || f == 4) {
            ASSERT_EQ(status, TS_OK_KEYFRAME) << log;
        } else {
            ASSERT_EQ(status, TS_OK) << log;
        }
        if (f == 4) {
            EXPECT_NE(log.find("\tm_nRefFeats: "), std::string::npos) << log;
            EXPECT_NE(log.find("\t=> TS_OK_KEYFRAME\n"), std::string::npos) << log;
        }
    }
    ASSERT_EQ(tracker.keyFrames().size(), 2u);

    // The texture moves one pixel a frame: each track's observations must
    // move by exactly that from its first one. A position filed under the
    // frame before would be a pixel off. Corners on the edges of the grey
    // bands are not corners of the texture and slide; they are left out.
    const auto nearBandEdge = [&blanks](const Track& track) {
        for (int f = track.firstFrame; f <= track.lastFrame(); ++f) {
            for (const auto& band : blanks) {
                for (int edge : band) {
                    if (edge > 0 && std::abs(track.observationAt(f).x - static_cast<float>(edge)) < 16.0f) {
                        return true;
                    }
                }
            }
        }
        return false;
    };
    int checked = 0;
    int afterDrop = 0;
    for (const Track& track : tracker.tracks()) {
        if (nearBandEdge(track)) {
            continue;
        }
        const Point2 first = track.observationAt(track.firstFrame);
        for (int f = track.firstFrame + 1; f <= track.lastFrame(); ++f) {
            const Point2 seen = track.observationAt(f);
            EXPECT_NEAR(seen.x - first.x, static_cast<float>(f - track.firstFrame), 0.25f)
                << "track from frame " << track.firstFrame << ", frame " << f;
            EXPECT_NEAR(seen.y, first.y, 0.25f);
            ++checked;
        }
        afterDrop += track.firstFrame >= 4;
    }
    EXPECT_GT(checked, 200);
    EXPECT_GT(afterDrop, 20);
}

} // namespace
} // namespace tamblin::tracker
