// The tracker's state machine on synthetic frames: what each kind of frame
// answers, what the tracker keeps, and when it stops.
#include "SyntheticRun.h"

#include "tracker/ParallaxStatistics.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tamblin::tracker::test {
namespace {

using synth::PathKind;

synth::SequenceOptions stillSequence(std::set<int> blank = {}, std::set<int> occluded = {})
{
    synth::SequenceOptions options = workingSizeSequence(PathKind::Still, 10, 0.0);
    options.blankFrames = std::move(blank);
    options.occludedFrames = std::move(occluded);
    return options;
}

void expectAtOrigin(const Vec3& centre)
{
    EXPECT_FLOAT_EQ(centre[0], 0.0f);
    EXPECT_FLOAT_EQ(centre[1], 0.0f);
    EXPECT_FLOAT_EQ(centre[2], 0.0f);
}

TEST(TrackerStates, FirstFrameWithEnoughCornersIsKeyFrameZero)
{
    SyntheticFeed feed(stillSequence({0}));
    Tracker tracker;

    EXPECT_EQ(feed.feed(tracker, 0), TS_FEW_CORNERS);
    EXPECT_EQ(tracker.state(), TS_IDLE);
    EXPECT_EQ(tracker.frameCounter(), 0);
    EXPECT_EQ(tracker.keyFrames().size(), 0u);
    EXPECT_EQ(tracker.nbFeatures(), 0);

    EXPECT_EQ(feed.feed(tracker, 1), TS_OK_KEYFRAME);
    EXPECT_EQ(tracker.state(), TS_OK_KEYFRAME);
    ASSERT_EQ(tracker.keyFrames().size(), 1u);
    expectAtOrigin(tracker.keyFrames().centres[0]);
    EXPECT_EQ(tracker.keyFrames().frames[0], 0);
    EXPECT_EQ(tracker.frameCounter(), 1);
    EXPECT_GE(tracker.refFeatureCount(), 50);
    EXPECT_EQ(tracker.prevFeatureCount(), tracker.refFeatureCount());
    EXPECT_EQ(tracker.nbFeatures(), tracker.refFeatureCount());

    // The next frame of the same view is tracked without a new key frame.
    EXPECT_EQ(feed.feed(tracker, 2), TS_OK);
    EXPECT_EQ(tracker.state(), TS_OK);
    EXPECT_EQ(tracker.keyFrames().size(), 1u);
    EXPECT_EQ(tracker.frameCounter(), 2);
}

TEST(TrackerStates, GrabForcesKeyFrameWhileTrackingAndRestartsWhenLost)
{
    SyntheticFeed feed(stillSequence({3}));
    Tracker tracker;
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    ASSERT_EQ(feed.feed(tracker, 1), TS_OK);

    EXPECT_EQ(feed.feed(tracker, 2, true), TS_OK_KEYFRAME);
    ASSERT_EQ(tracker.keyFrames().size(), 2u);
    EXPECT_EQ(tracker.keyFrames().frames[1], 2);
    // No track spans both key frames and resection never moved the camera:
    // the forced key frame stays where the camera was last known to be.
    expectAtOrigin(tracker.keyFrames().centres[1]);

    const TrackerStatus lost = feed.feed(tracker, 3);
    EXPECT_TRUE(isLostStatus(lost)) << lost;
    EXPECT_EQ(tracker.state(), lost);
    EXPECT_EQ(tracker.frameCounter(), 3);

    // A photo asked for while lost starts everything again.
    EXPECT_EQ(feed.feed(tracker, 4, true), TS_OK_KEYFRAME);
    ASSERT_EQ(tracker.keyFrames().size(), 1u);
    expectAtOrigin(tracker.keyFrames().centres[0]);
    EXPECT_EQ(tracker.keyFrames().frames[0], 3);
    EXPECT_TRUE(tracker.tracks().empty());
    EXPECT_EQ(tracker.frameCounter(), 4);
}

// Turns the rotation about the camera's vertical axis.
Mat3 turned(const Mat3& r, float degrees)
{
    const float c = std::cos(degrees * 3.1415927f / 180.0f);
    const float s = std::sin(degrees * 3.1415927f / 180.0f);
    const Mat3 turn{c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
    Mat3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) {
                out[3 * i + j] += r[3 * i + k] * turn[3 * k + j];
            }
        }
    }
    return out;
}

// Tracking loss is declared by the tracking step and answered in the same
// frame by relocalisation against the reference key frame.
std::string feedCapturingLog(SyntheticFeed& feed, Tracker& tracker, int frame, TrackerStatus& status)
{
    testing::internal::CaptureStderr();
    status = feed.feed(tracker, frame);
    return testing::internal::GetCapturedStderr();
}

TEST(TrackerStates, BlankFramesLoseTrackingUntilTheViewReturns)
{
    SyntheticFeed feed(stillSequence({2, 3}));
    Tracker tracker(true);
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    ASSERT_EQ(feed.feed(tracker, 1), TS_OK);

    TrackerStatus lost = TS_IDLE;
    const std::string lossLog = feedCapturingLog(feed, tracker, 2, lost);
    EXPECT_EQ(lost, TS_FEW_CORNERS);
    EXPECT_NE(lossLog.find("nFeats: 0\tm_nPrevFeats: "), std::string::npos) << lossLog;
    EXPECT_NE(lossLog.find("\t=> LOST_TRACKING\n"), std::string::npos) << lossLog;
    EXPECT_EQ(tracker.state(), TS_FEW_CORNERS);
    EXPECT_EQ(tracker.prevFeatureCount(), 0);
    EXPECT_EQ(tracker.nbFeatures(), 0);

    // Lost frames leave the counter and the key frames alone.
    EXPECT_TRUE(isLostStatus(feed.feed(tracker, 3)));
    EXPECT_EQ(tracker.frameCounter(), 2);
    EXPECT_EQ(tracker.keyFrames().size(), 1u);

    // The view comes back unmoved: relocalised against the key frame, and
    // tracking goes on without a photo of the same view.
    TrackerStatus back = TS_IDLE;
    const std::string backLog = feedCapturingLog(feed, tracker, 4, back);
    EXPECT_EQ(back, TS_OK);
    EXPECT_NE(backLog.find("nMatches: "), std::string::npos) << backLog;
    EXPECT_NE(backLog.find("\t=> TS_OK\n"), std::string::npos) << backLog;
    EXPECT_EQ(tracker.keyFrames().size(), 1u);
    EXPECT_EQ(tracker.frameCounter(), 3);
    EXPECT_GT(tracker.nbFeatures(), 0);
    EXPECT_EQ(feed.feed(tracker, 5), TS_OK);

    // Lost again, and back with more than 7 degrees of parallax against the
    // key frame (here from the attitude): relocalised into a key frame.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(isLostStatus(feed.feed(tracker, 2)));
    testing::internal::GetCapturedStderr();
    feed.render(6);
    testing::internal::CaptureStderr();
    const Mat3 turnedAttitude = turned(feed.generator().pose(6).rotation, 10.0f);
    back = feed.feedRendered(tracker, turnedAttitude);
    const std::string moved = testing::internal::GetCapturedStderr();
    EXPECT_EQ(back, TS_OK_KEYFRAME);
    EXPECT_NE(moved.find("\t=> TS_OK_KEYFRAME\n"), std::string::npos) << moved;
    // Relocalised, not restarted: key frame 0 is still there.
    ASSERT_EQ(tracker.keyFrames().size(), 2u);
    EXPECT_EQ(tracker.keyFrames().frames[0], 0);
}

// The diagnostic lines are log lines at the verbose level: a quiet tracker
// writes none, not even at a key frame, until that level is turned on, and
// none ever goes to standard output.
TEST(TrackerStates, DiagnosticLinesGoToTheLogOnlyAtTheVerboseLevel)
{
    SyntheticFeed feed(stillSequence({3}));
    Tracker tracker;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    ASSERT_EQ(feed.feed(tracker, 1), TS_OK);
    ASSERT_EQ(feed.feed(tracker, 2, true), TS_OK_KEYFRAME); // runs the robust translation
    std::string quietErr = testing::internal::GetCapturedStderr();
    std::string quietOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(quietOut, "");
    EXPECT_EQ(quietErr, "");

    platform::log::setVerbose(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const TrackerStatus lost = feed.feed(tracker, 3);
    const std::string verboseErr = testing::internal::GetCapturedStderr();
    const std::string verboseOut = testing::internal::GetCapturedStdout();
    platform::log::setVerbose(false);
    EXPECT_TRUE(isLostStatus(lost)) << lost;
    EXPECT_EQ(verboseOut, "");
    EXPECT_NE(verboseErr.find("tamblin[verbose] nFeats: 0\tm_nPrevFeats: "), std::string::npos) << verboseErr;
    EXPECT_NE(verboseErr.find("tamblin[verbose] Extract: "), std::string::npos) << verboseErr;
}

TEST(TrackerStates, OccludedFramesLoseTrackingAndTheTrackerRelocalises)
{
    SyntheticFeed feed(stillSequence({}, {2, 3}));
    Tracker tracker(true);
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    ASSERT_EQ(feed.feed(tracker, 1), TS_OK);

    // The occluder hides most features; the corners left at the image's
    // edges are enough to relocalise against the reference at once.
    TrackerStatus occluded = TS_IDLE;
    const std::string lossLog = feedCapturingLog(feed, tracker, 2, occluded);
    EXPECT_NE(lossLog.find("\t=> LOST_TRACKING\n"), std::string::npos) << lossLog;
    EXPECT_NE(lossLog.find("nMatches: "), std::string::npos) << lossLog;
    EXPECT_TRUE(occluded == TS_OK || isLostStatus(occluded)) << occluded;
    feed.feed(tracker, 3);

    for (int f = 4; f < 7; ++f) {
        feed.feed(tracker, f);
    }
    // Back on the unmoved view: tracking, and no photo was taken of it.
    EXPECT_TRUE(isTrackingStatus(tracker.state())) << tracker.state();
    EXPECT_EQ(tracker.keyFrames().size(), 1u);
    EXPECT_GT(tracker.nbFeatures(), 0);
}

TEST(TrackerStates, OverlayFeaturesAreInFrameCoordinates)
{
    // The camera's 1280x720 frames are halved into the working image.
    synth::SequenceOptions options = stillSequence();
    options.width = 2 * kWorkingWidth;
    options.height = 2 * kWorkingHeight;
    SyntheticFeed feed(options);
    Tracker tracker;
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK);
    EXPECT_EQ(tracker.scaleFactor(), 2);

    const auto working = tracker.currentFeatures();
    ASSERT_EQ(tracker.nbFeatures(), static_cast<int>(working.size()));
    ASSERT_GE(working.size(), 50u);
    const auto positions = tracker.features();
    const auto colours = tracker.featuresColor();
    for (std::size_t i = 0; i < working.size(); ++i) {
        EXPECT_FLOAT_EQ(positions[2 * i], 2.0f * working[i].x);
        EXPECT_FLOAT_EQ(positions[2 * i + 1], 2.0f * working[i].y);
        EXPECT_EQ(colours[4 * i + 3], 1.0f);
        // Still view: nothing has parallax, nothing was ever classified.
        EXPECT_EQ(colours[4 * i], kUnclassifiedColour[0]);
        EXPECT_EQ(colours[4 * i + 2], kUnclassifiedColour[2]);
    }
    // Each track took its colour from the full frame around its corner.
    ASSERT_FALSE(tracker.tracks().empty());
    for (const Track& track : tracker.tracks()) {
        EXPECT_EQ(track.firstFrame, 0);
        EXPECT_EQ(track.frameCount(), 2);
        for (float channel : track.colour) {
            EXPECT_GE(channel, 0.0f);
            EXPECT_LE(channel, 255.0f);
        }
    }
}

TEST(TrackerStates, AFrameWithoutPixelsCountsAsAFrameWithoutCorners)
{
    SyntheticFeed feed(stillSequence());
    Tracker tracker;
    const Mat3 rotation = feed.generator().pose(0).rotation;
    EXPECT_EQ(tracker.processFrame(nullptr, nullptr, 640, 360, rotation, false), TS_FEW_CORNERS);
    EXPECT_EQ(tracker.state(), TS_IDLE);
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    const std::vector<std::uint8_t> pixel(4);
    EXPECT_EQ(tracker.processFrame(pixel.data(), pixel.data(), 0, 360, rotation, false), TS_FEW_CORNERS);
    EXPECT_EQ(tracker.state(), TS_FEW_CORNERS);
    EXPECT_EQ(tracker.frameCounter(), 1);
    EXPECT_EQ(tracker.nbFeatures(), 0);
    // The view is still there: relocalisation finds it again, unmoved.
    EXPECT_EQ(feed.feed(tracker, 0), TS_OK);
    EXPECT_EQ(tracker.keyFrames().size(), 1u);
    EXPECT_GT(tracker.nbFeatures(), 0);
}

// A frame as the camera hands it over: BGRA and its grey image.
struct CameraFrame {
    int width = kWorkingWidth;
    int height = kWorkingHeight;
    std::vector<std::uint8_t> bgra;
    std::vector<std::uint8_t> grey;

    static CameraFrame rendered(const synth::SequenceOptions& options, int frame)
    {
        CameraFrame f{options.width, options.height, {}, {}};
        f.bgra.resize(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4);
        synth::SequenceGenerator(options).render(frame, f.bgra.data());
        f.updateGrey();
        return f;
    }

    // Every pixel of the region [x0, x1) x [y0, y1) set by paint(x, y).
    template <class Paint> void paint(int x0, int x1, int y0, int y1, Paint&& level)
    {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                std::uint8_t* pixel = bgra.data() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x);
                pixel[0] = pixel[1] = pixel[2] = level(x, y);
            }
        }
        updateGrey();
    }

    void updateGrey()
    {
        grey.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        frameToGray(bgra.data(), grey.data(), width, height);
    }
};

enum class BadFrame { Blank, Saturated, Striped, HalfOccluded, Small, Large, AttitudeJump };

// Bad frames between good ones of a still view: the tracker answers with its
// states, keeps its key frame and tracks on once the view is back; nothing
// makes a photo of a view that did not move, except a jump of the attitude,
// which is parallax as far as the tracker can tell, and is one photo at most.
TEST(TrackerStates, BadFramesAnswerWithStatesAndNeverAKeyFrameStorm)
{
    struct Case {
        const char* name;
        BadFrame kind;
        int keyFramesAtMost;
    };
    const Case cases[] = {
        {"blank", BadFrame::Blank, 1},
        {"saturated", BadFrame::Saturated, 1},
        {"striped", BadFrame::Striped, 1},
        {"half occluded", BadFrame::HalfOccluded, 1},
        {"smaller frame", BadFrame::Small, 1},
        {"larger frame", BadFrame::Large, 1},
        {"attitude jump", BadFrame::AttitudeJump, 2},
    };
    const synth::SequenceOptions options = stillSequence();
    const CameraFrame good = CameraFrame::rendered(options, 0);
    const Mat3 rotation = synth::SequenceGenerator(options).pose(0).rotation;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraFrame bad = good;
        Mat3 badRotation = rotation;
        switch (c.kind) {
        case BadFrame::Blank:
            bad.paint(0, bad.width, 0, bad.height, [](int, int) { return 128; });
            break;
        case BadFrame::Saturated:
            bad.paint(0, bad.width, 0, bad.height, [](int, int) { return 255; });
            break;
        case BadFrame::Striped:
            bad.paint(0, bad.width, 0, bad.height, [](int x, int) { return (x / 8) % 2 == 0 ? 30 : 220; });
            break;
        case BadFrame::HalfOccluded:
            bad.paint(0, bad.width / 2, 0, bad.height, [](int, int) { return 70; });
            break;
        case BadFrame::Small: {
            synth::SequenceOptions small = options;
            small.width = kWorkingWidth / 2;
            small.height = kWorkingHeight / 2;
            bad = CameraFrame::rendered(small, 0);
            break;
        }
        case BadFrame::Large: {
            synth::SequenceOptions large = options;
            large.width = 2 * kWorkingWidth;
            large.height = 2 * kWorkingHeight;
            bad = CameraFrame::rendered(large, 0);
            break;
        }
        case BadFrame::AttitudeJump:
            badRotation = turned(rotation, 20.0f);
            break;
        }
        Tracker tracker;
        int keyFrames = 0;
        const auto feed = [&](const CameraFrame& f, const Mat3& r) {
            const TrackerStatus status = tracker.processFrame(f.bgra.data(), f.grey.data(), f.width, f.height, r, false);
            keyFrames += status == TS_OK_KEYFRAME;
            return status;
        };
        ASSERT_EQ(feed(good, rotation), TS_OK_KEYFRAME);
        ASSERT_EQ(feed(good, rotation), TS_OK);
        for (int i = 0; i < 3; ++i) {
            const TrackerStatus status = feed(bad, badRotation);
            EXPECT_TRUE(status == TS_OK || status == TS_OK_KEYFRAME || isLostStatus(status)) << status;
        }
        // The view (and the attitude) return: tracking goes on.
        for (int i = 0; i < 3; ++i) {
            feed(good, badRotation);
        }
        EXPECT_TRUE(isTrackingStatus(tracker.state())) << tracker.state();
        EXPECT_GT(tracker.nbFeatures(), 0);
        EXPECT_LE(keyFrames, c.keyFramesAtMost);
        EXPECT_EQ(static_cast<int>(tracker.keyFrames().size()), keyFrames);
    }
}

TEST(TrackerStates, StaleAfterAHundredFramesWithoutKeyFrame)
{
    SyntheticFeed feed(stillSequence());
    Tracker tracker;
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    for (int f = 1; f < 100; ++f) {
        ASSERT_EQ(feed.feed(tracker, 0), TS_OK) << "frame " << f;
    }
    EXPECT_EQ(feed.feed(tracker, 0), TS_OK_STALE);
    EXPECT_EQ(tracker.state(), TS_OK_STALE);
    // Tracking goes on, and stays stale until the next key frame.
    EXPECT_EQ(feed.feed(tracker, 0), TS_OK_STALE);
    EXPECT_GT(tracker.nbFeatures(), 0);
    EXPECT_EQ(feed.feed(tracker, 0, true), TS_OK_KEYFRAME);
    EXPECT_EQ(feed.feed(tracker, 0), TS_OK);
}

TEST(TrackerStates, AnalysisStopsAfterSixtyOneKeyFrames)
{
    SyntheticFeed feed(stillSequence({1}));
    Tracker tracker;
    for (int k = 0; k < 61; ++k) {
        ASSERT_EQ(feed.feed(tracker, 0, true), TS_OK_KEYFRAME) << "key frame " << k;
    }
    ASSERT_EQ(tracker.keyFrames().size(), 61u);
    const int counter = tracker.frameCounter();

    EXPECT_EQ(feed.feed(tracker, 0), TS_OK);
    EXPECT_EQ(feed.feed(tracker, 0, true), TS_OK_KEYFRAME);
    // Not even a frame with nothing in it is looked at.
    EXPECT_EQ(feed.feed(tracker, 1), TS_OK);
    EXPECT_EQ(tracker.keyFrames().size(), 61u);
    EXPECT_EQ(tracker.frameCounter(), counter);
    EXPECT_EQ(tracker.state(), TS_OK_KEYFRAME);
    EXPECT_EQ(tracker.prevFeatureCount(), 0);
    EXPECT_EQ(tracker.nbFeatures(), 0);
}

TEST(TrackerStates, ResetReturnsEveryCountToZeroAndKeepsTheWorkMaps)
{
    SyntheticFeed feed(stillSequence());
    Tracker tracker;
    const float* smoothed = tracker.workMaps().smoothed.data();
    const float* response = tracker.workMaps().response.data();
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    ASSERT_EQ(feed.feed(tracker, 0), TS_OK);
    ASSERT_EQ(feed.feed(tracker, 0, true), TS_OK_KEYFRAME);
    ASSERT_FALSE(tracker.tracks().empty());

    tracker.reset();
    EXPECT_EQ(tracker.state(), TS_IDLE);
    EXPECT_EQ(tracker.frameCounter(), 0);
    EXPECT_EQ(tracker.lastKeyFrameIndex(), 0);
    EXPECT_EQ(tracker.prevFeatureCount(), 0);
    EXPECT_EQ(tracker.refFeatureCount(), 0);
    EXPECT_EQ(tracker.nbFeatures(), 0);
    EXPECT_EQ(tracker.scaleFactor(), 1);
    EXPECT_EQ(tracker.parallaxStatistic(), 0.0f);
    EXPECT_TRUE(tracker.tracks().empty());
    EXPECT_EQ(tracker.keyFrames().size(), 0u);
    EXPECT_TRUE(tracker.keyFrames().rotations.empty());
    EXPECT_TRUE(tracker.keyFrames().frames.empty());
    EXPECT_EQ(tracker.workMaps().smoothed.data(), smoothed);
    EXPECT_EQ(tracker.workMaps().response.data(), response);
    EXPECT_EQ(tracker.workMaps().smoothed.size(), static_cast<std::size_t>(kWorkingWidth) * kWorkingHeight);

    // A reset tracker starts over like a new one.
    EXPECT_EQ(feed.feed(tracker, 0), TS_OK_KEYFRAME);
    EXPECT_EQ(tracker.keyFrames().frames[0], 0);
}

} // namespace
} // namespace tamblin::tracker::test
