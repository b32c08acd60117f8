// The tracker on an orbit around the synthetic object, against the
// sequence's ground truth: when key frames fire, where they are placed and
// where their points land.
#include "SyntheticRun.h"

#include "tracker/CameraGeometry.h"
#include "tracker/OverlayData.h"
#include "tracker/ParallaxStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::tracker::test {
namespace {

constexpr double kOrbitDegrees = 64.0;
constexpr int kOrbitFrames = 33;
constexpr float kKeyFrameParallax = 7.0f;
// How far the tracker's parallax may stray from the true one: tracking
// noise of a few tenths of a pixel at a focal length of 596 pixels.
constexpr float kParallaxTolerance = 0.3f;

float degreesBetween(const Vec3& a, const Vec3& b)
{
    const float c = dot(normalised(a), normalised(b));
    return std::acos(std::clamp(c, -1.0f, 1.0f)) * 180.0f / 3.1415927f;
}

// The orbit, rendered on first use of each frame and kept in memory, so
// that one rendering serves several runs of the tracker.
class Orbit {
public:
    const synth::SequenceGenerator& generator() const { return m_generator; }

    TrackerStatus feed(Tracker& tracker, int f, bool withRotation)
    {
        const std::size_t i = static_cast<std::size_t>(f);
        if (m_bgra.size() <= i) {
            m_bgra.resize(i + 1);
            m_grey.resize(i + 1);
        }
        if (m_bgra[i].empty()) {
            const std::size_t pixels = static_cast<std::size_t>(kWorkingWidth) * kWorkingHeight;
            m_bgra[i].resize(pixels * 4);
            m_grey[i].resize(pixels);
            m_generator.render(f, m_bgra[i].data());
            frameToGray(m_bgra[i].data(), m_grey[i].data(), kWorkingWidth, kWorkingHeight);
        }
        const Mat3 rotation = withRotation ? m_generator.pose(f).rotation : Mat3{};
        return tracker.processFrame(m_bgra[i].data(), m_grey[i].data(), kWorkingWidth, kWorkingHeight, rotation, false);
    }

private:
    synth::SequenceGenerator m_generator{workingSizeSequence(synth::PathKind::Orbit, kOrbitFrames, kOrbitDegrees)};
    std::vector<std::vector<std::uint8_t>> m_bgra;
    std::vector<std::vector<std::uint8_t>> m_grey;
};

Orbit& orbit()
{
    static Orbit instance;
    return instance;
}

// The true mean parallax, from the key frame `key` to frame `f`, of the
// tracks the tracker measures it on: each track's point is found by casting
// the ray of its key-frame observation into the scene.
std::optional<float> trueParallax(const Tracker& tracker, int key, int f)
{
    const synth::SequenceGenerator& g = orbit().generator();
    const synth::CameraPose atKey = g.pose(key);
    const synth::CameraPose now = g.pose(f);
    double sum = 0.0;
    int count = 0;
    for (const Track& track : tracker.tracks()) {
        if (track.firstFrame > key || !track.continuousAt(f)) {
            continue;
        }
        const Point2 seen = track.observationAt(key);
        const Vec3 ray = normalised(pixelRay(g.intrinsics(), atKey.rotation, seen.x, seen.y));
        const auto hit = g.scene().trace(atKey.centre, ray);
        if (!hit) {
            continue;
        }
        const Vec3 point = add(atKey.centre, scale(ray, hit->distance));
        sum += degreesBetween(sub(point, atKey.centre), sub(point, now.centre));
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    return static_cast<float>(sum / count);
}

// Feeds the whole orbit, checking at every frame that a key frame fires
// exactly when the mean parallax passes 7 degrees.
void runCheckingParallax(Tracker& tracker)
{
    ASSERT_EQ(orbit().feed(tracker, 0, true), TS_OK_KEYFRAME);
    int keyFrames = 1;
    for (int f = 1; f < kOrbitFrames; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        const TrackerStatus status = orbit().feed(tracker, f, true);
        ASSERT_TRUE(status == TS_OK || status == TS_OK_KEYFRAME) << status;
        // Every frame is analysed, so the frame counter follows the sequence.
        ASSERT_EQ(tracker.frameCounter(), f + 1);
        if (status == TS_OK) {
            const auto truth = trueParallax(tracker, tracker.lastKeyFrameIndex(), f);
            ASSERT_TRUE(truth.has_value());
            EXPECT_NEAR(tracker.parallaxStatistic(), *truth, kParallaxTolerance);
            EXPECT_LE(tracker.parallaxStatistic(), kKeyFrameParallax);
            EXPECT_LE(*truth, kKeyFrameParallax + kParallaxTolerance);
        } else {
            ++keyFrames;
            const auto& frames = tracker.keyFrames().frames;
            ASSERT_EQ(static_cast<int>(frames.size()), keyFrames);
            const auto truth = trueParallax(tracker, frames[frames.size() - 2], f);
            ASSERT_TRUE(truth.has_value()) << "a key frame not made by parallax";
            EXPECT_GT(tracker.parallaxStatistic(), kKeyFrameParallax);
            EXPECT_GT(*truth, kKeyFrameParallax - kParallaxTolerance);
        }
    }
    // About one key frame per 7 degrees of orbit.
    EXPECT_GE(keyFrames, 6);
}

TEST(TrackerOrbit, KeyFramesFireOnParallaxAndTheirPathAndPointsMatchTheGroundTruth)
{
    const synth::SequenceGenerator& g = orbit().generator();
    Tracker tracker;
    runCheckingParallax(tracker);
    if (HasFatalFailure()) {
        return;
    }
    const CameraPath& path = tracker.keyFrames();
    ASSERT_GE(path.size(), 4u);
    std::vector<Vec3> estimated;
    std::vector<Vec3> truth;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        estimated.push_back(sub(path.centres[i + 1], path.centres[i]));
        truth.push_back(sub(g.pose(path.frames[i + 1]).centre, g.pose(path.frames[i]).centre));
    }
    float worstAngle = 0.0f;
    float worstRatio = 0.0f;
    for (std::size_t i = 0; i < estimated.size(); ++i) {
        const float angle = degreesBetween(estimated[i], truth[i]);
        worstAngle = std::max(worstAngle, angle);
        EXPECT_LT(angle, 5.0f) << "baseline " << i;
        if (i + 1 < estimated.size()) {
            const float ratio = norm(estimated[i + 1]) / norm(estimated[i]);
            const float trueRatio = norm(truth[i + 1]) / norm(truth[i]);
            const float error = std::abs(ratio / trueRatio - 1.0f);
            worstRatio = std::max(worstRatio, error);
            EXPECT_LT(error, 0.15f) << "baselines " << i << " and " << i + 1;
        }
    }
    // The first baseline has length 1.
    EXPECT_NEAR(norm(estimated[0]), 1.0f, 1e-4f);

    double errorSum = 0.0;
    int errorCount = 0;
    int points = 0;
    for (const Track& track : tracker.tracks()) {
        if (!track.hasPoint || track.rejected || keyFramesSeeing(track, path.frames) < 3) {
            continue;
        }
        ++points;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path.frames[i] >= track.firstFrame && path.frames[i] <= track.lastFrame()) {
                errorSum += reprojectionError(tracker.intrinsics(), path.rotations[i], path.centres[i],
                                              track.observationAt(path.frames[i]), track.point);
                ++errorCount;
            }
        }
    }
    ASSERT_GE(points, 50);
    const double meanError = errorSum / errorCount;
    EXPECT_LT(meanError, 2.0);
    std::cout << "key frames " << path.size() << ", worst baseline angle " << worstAngle << " deg, worst length ratio error "
              << worstRatio << ", points in 3+ key frames " << points << ", mean reprojection " << meanError << " px\n";
}

TEST(TrackerOrbit, WithoutRotationNoKeyFrameComesFromParallax)
{
    Tracker tracker(true);
    testing::internal::CaptureStderr();
    ASSERT_EQ(orbit().feed(tracker, 0, false), TS_OK_KEYFRAME);
    testing::internal::GetCapturedStderr();
    // A dozen frames turn the view by 24 degrees: with the rotation known,
    // two key frames would have fired by parallax.
    for (int f = 1; f < 12; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        testing::internal::CaptureStderr();
        const TrackerStatus status = orbit().feed(tracker, f, false);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(tracker.parallaxStatistic(), 0.0f);
        if (status == TS_OK_KEYFRAME) {
            // Only the loss of most reference corners can still make one.
            EXPECT_NE(log.find("\tm_nRefFeats: "), std::string::npos) << log;
        }
        for (const Feature& feature : tracker.currentFeatures()) {
            EXPECT_NE(feature.colour, kHighParallaxColour);
            EXPECT_NE(feature.colour, kLowParallaxColour);
        }
    }
}

} // namespace
} // namespace tamblin::tracker::test
