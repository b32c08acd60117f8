/*
 * Measures how the tracker copes with camera speed on synthetic hand-held sequences rendered at
 * the working size. For each frame, runSweep first scores how many of the tracker's current
 * features both it and OpenCV's Lucas-Kanade follow to their true positions. It then feeds the
 * frame to the tracker and counts key frames and lost frames. truthKeyFrames counts the key frames
 * that true poses would call for, and measureRelocalisationSimilarity collects descriptor
 * similarities of corners that are, and are not, the same scene point a gap of frames apart.
 */
#include "SpeedSweep.h"

#include "KltRival.h"
#include "synth/SequenceGenerator.h"

#include "tracker/CameraGeometry.h"
#include "tracker/CornerExtraction.h"
#include "tracker/FeatureTracking.h"
#include "tracker/GrayConversion.h"
#include "tracker/GridSelection.h"
#include "tracker/ImagePyramid.h"
#include "tracker/Tracker.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tamblin::bench {

namespace {

using tracker::Vec3;

// The mean parallax, in degrees, of the key's points at which truthKeyFrames starts a new key
// frame.
constexpr double kKeyFrameParallax = 7.0;
// Scene points sampled per key frame for the true parallax: a grid of rays.
constexpr int kGridColumns = 32;
constexpr int kGridRows = 18;

// A camera frame lasts this share of the frame interval: the blur is as
// long as the image moves in that time.
constexpr double kExposure = 0.5;

std::optional<Vec3> sceneHit(const synth::SequenceGenerator& generator, const synth::CameraPose& pose, float x, float y)
{
    // The ray through pixel (x, y) from the camera centre; a ray that misses the scene gives
    // nothing.
    const Vec3 ray = tracker::normalised(tracker::pixelRay(generator.intrinsics(), pose.rotation, x, y));
    const auto hit = generator.scene().trace(pose.centre, ray);
    if (!hit) {
        return std::nullopt;
    }
    return tracker::add(pose.centre, tracker::scale(ray, hit->distance));
}

std::vector<Vec3> visiblePoints(const synth::SequenceGenerator& generator, const synth::CameraPose& pose)
{
    const auto& options = generator.options();
    std::vector<Vec3> points;
    for (int j = 0; j < kGridRows; ++j) {
        for (int i = 0; i < kGridColumns; ++i) {
            // These are the grid's cell centres: with width 640, column 0 is at x = 10 and column
            // 31 at x = 630. Rays that miss the scene are dropped, so there are up to 576 points.
            const float x = (static_cast<float>(i) + 0.5f) * static_cast<float>(options.width) / kGridColumns;
            const float y = (static_cast<float>(j) + 0.5f) * static_cast<float>(options.height) / kGridRows;
            if (const auto point = sceneHit(generator, pose, x, y)) {
                points.push_back(*point);
            }
        }
    }
    return points;
}

// Where a scene point shows in a frame, if it does.
std::optional<tracker::Point2> seenAt(const synth::SequenceGenerator& generator, const synth::CameraPose& pose, const Vec3& point)
{
    const Vec3 towards = tracker::sub(point, pose.centre);
    // Rejects points behind the camera, judged along its third rotation column, and points hidden
    // from its centre.
    if (tracker::dot(towards, tracker::column(pose.rotation, 2)) <= 0.0f || !generator.scene().visibleFrom(pose.centre, point)) {
        return std::nullopt;
    }
    const tracker::Point2 p = tracker::projectPoint(generator.intrinsics(), pose.rotation, pose.centre, point);
    const auto& options = generator.options();
    // Only projections inside the image count, from 0 to width-1 and height-1.
    if (p.x < 0.0f || p.y < 0.0f || p.x > static_cast<float>(options.width - 1) || p.y > static_cast<float>(options.height - 1)) {
        return std::nullopt;
    }
    return p;
}

double degreesBetween(const Vec3& a, const Vec3& b)
{
    const double c = tracker::dot(tracker::normalised(a), tracker::normalised(b));
    // Clamped so that rounding just past ±1 cannot make acos return NaN.
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / 3.14159265358979;
}

// A frame of a sequence rendered as BGRA and grey, at the working size
// (where the grey image is the working image).
struct RenderedFrame {
    const synth::SequenceGenerator& generator;
    std::vector<std::uint8_t> bgra;
    std::vector<std::uint8_t> grey;

    // Holds the generator by reference, so it must not outlive it.
    explicit RenderedFrame(const synth::SequenceGenerator& g) : generator(g), bgra(4 * pixels()), grey(pixels()) { }

    std::size_t pixels() const
    {
        return static_cast<std::size_t>(generator.options().width) * static_cast<std::size_t>(generator.options().height);
    }

    void render(int frame)
    {
        generator.render(frame, bgra.data());
        tracker::frameToGray(bgra.data(), grey.data(), generator.options().width, generator.options().height);
    }
};

// Survival of the features handed from one frame to the next, for both
// trackers, against the true positions.
class SurvivalCount {
public:
    explicit SurvivalCount(const synth::SequenceGenerator& generator) : m_generator(generator) { }

    void count(std::span<const tracker::Feature> features, int frame, const std::uint8_t* previous, const std::uint8_t* current,
               SweepResult& result)
    {
        // Features carry their positions in frame-1, so they are cast into the scene from that
        // pose and projected into this one.
        const synth::CameraPose before = m_generator.pose(frame - 1);
        const synth::CameraPose after = m_generator.pose(frame);
        m_points.clear();
        m_truth.clear();
        for (const tracker::Feature& f : features) {
            const auto point = sceneHit(m_generator, before, f.x, f.y);
            const auto truth = point ? seenAt(m_generator, after, *point) : std::nullopt;
            if (truth) {
                m_points.emplace_back(f.x, f.y);
                m_truth.push_back(*truth);
            }
        }
        // Skips building pyramids when no feature has a true position in this frame.
        if (m_points.empty()) {
            return;
        }
        m_previous.build(previous);
        m_current.build(current);
        const cv::Mat previousImage(tracker::kWorkingHeight, tracker::kWorkingWidth, CV_8UC1,
                                    const_cast<std::uint8_t*>(previous));
        const cv::Mat currentImage(tracker::kWorkingHeight, tracker::kWorkingWidth, CV_8UC1, const_cast<std::uint8_t*>(current));
        // OpenCV gets the plain grey images and builds its own pyramids from them.
        trackWithKlt(previousImage, currentImage, m_points, m_next, m_status, m_error);
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const auto near = [&](float x, float y) { return std::hypot(x - m_truth[i].x, y - m_truth[i].y) < kSurvivalPixels; };
            const tracker::TrackResult ours = tracker::trackAndVerifyFeature(m_previous, m_current, m_points[i].x, m_points[i].y);
            ++result.followed;
            // Ours counts when its verification score exceeds 0.8 and it lands within
            // kSurvivalPixels of the truth; OpenCV's counts when its status is set and it lands as
            // near.
            result.oursSurvived += ours.score > 0.8f && near(ours.x, ours.y);
            result.openCvSurvived += m_status[i] != 0 && near(m_next[i].x, m_next[i].y);
        }
    }

private:
    const synth::SequenceGenerator& m_generator;
    tracker::ImagePyramid m_previous;
    tracker::ImagePyramid m_current;
    std::vector<cv::Point2f> m_points;
    std::vector<tracker::Point2> m_truth;
    std::vector<cv::Point2f> m_next;
    std::vector<unsigned char> m_status;
    std::vector<float> m_error;
};

} // namespace

int sweepFrames(double degreesPerFrame)
{
    constexpr double kOrbitDegrees = 30.0;
    // Enough frames for a 30-degree orbit: 2 degrees a frame gives 15 + 1 = 16 frames, and 0.7
    // gives ceil(42.86) + 1 = 44.
    return static_cast<int>(std::ceil(kOrbitDegrees / degreesPerFrame)) + 1;
}

synth::SequenceOptions handHeldSequence(double degreesPerFrame, int frames)
{
    synth::SequenceOptions options;
    options.path = synth::PathKind::HandHeld;
    options.texture = synth::TextureKind::Noise;
    options.frames = frames;
    // There are frames - 1 steps of degreesPerFrame, so the orbit spans at least 30 degrees (0.7 x
    // 43 = 30.1).
    options.degrees = degreesPerFrame * (frames - 1);
    options.width = tracker::kWorkingWidth;
    options.height = tracker::kWorkingHeight;
    options.exposure = kExposure;
    options.noise = 1.0;
    // A fixed seed keeps each speed's sequence the same from run to run.
    options.seed = 7;
    return options;
}

std::vector<int> truthKeyFrames(const synth::SequenceOptions& options)
{
    const synth::SequenceGenerator generator(options);
    // Frame 0 is always a key frame.
    std::vector<int> keyFrames{0};
    synth::CameraPose key = generator.pose(0);
    std::vector<Vec3> points = visiblePoints(generator, key);
    for (int f = 1; f < options.frames; ++f) {
        const synth::CameraPose pose = generator.pose(f);
        double sum = 0.0;
        int seen = 0;
        for (const Vec3& point : points) {
            if (seenAt(generator, pose, point)) {
                sum += degreesBetween(tracker::sub(point, key.centre), tracker::sub(point, pose.centre));
                ++seen;
            }
        }
        // The mean is over the key's points still seen from this frame. When none are seen, no key
        // frame is taken; the key's points are resampled only when a new key is taken.
        if (seen > 0 && sum / seen > kKeyFrameParallax) {
            keyFrames.push_back(f);
            key = pose;
            points = visiblePoints(generator, key);
        }
    }
    return keyFrames;
}

SweepResult runSweep(const synth::SequenceOptions& options, double degreesPerFrame)
{
    const synth::SequenceGenerator generator(options);
    RenderedFrame frame(generator);
    std::vector<std::uint8_t> previousGrey(frame.pixels());
    tracker::Tracker tracker;
    SurvivalCount survival(generator);
    SweepResult result;
    result.degreesPerFrame = degreesPerFrame;
    result.frames = options.frames;
    // Uses its own generator over the same options.
    result.truthKeyFrames = static_cast<int>(truthKeyFrames(options).size());
    for (int f = 0; f < options.frames; ++f) {
        frame.render(f);
        if (f > 0 && tracker::isTrackingStatus(tracker.state())) {
            // This runs before processFrame, so currentFeatures still hold the previous frame's
            // positions and previousGrey its image.
            survival.count(tracker.currentFeatures(), f, previousGrey.data(), frame.grey.data(), result);
        }
        const tracker::TrackerStatus status = tracker.processFrame(frame.bgra.data(), frame.grey.data(), options.width,
                                                                   options.height, generator.pose(f).rotation, false);
        result.keyFrames += status == tracker::TS_OK_KEYFRAME;
        result.lostFrames += tracker::isLostStatus(status);
        // Keeps this frame's grey image for the next frame's survival count; the next render
        // overwrites the other buffer.
        frame.grey.swap(previousGrey);
    }
    return result;
}

SimilarityMeasurement measureRelocalisationSimilarity(const synth::SequenceOptions& options, int gap)
{
    const synth::SequenceGenerator generator(options);
    RenderedFrame frame(generator);
    tracker::WorkMaps maps;
    tracker::CornerExtractor extractor;
    const auto detect = [&](int index, std::vector<tracker::Feature>& corners) {
        frame.render(index);
        corners.resize(tracker::kMaxCorners);
        // Sized to kMaxCorners for extract to fill, then cut to the count it returns.
        corners.resize(static_cast<std::size_t>(extractor.extract(frame.grey.data(), maps, corners)));
    };
    SimilarityMeasurement measured;
    std::vector<tracker::Feature> before;
    std::vector<tracker::Feature> after;
    // Disjoint pairs of frames a gap apart: gap 3 pairs frame 0 with 3, 4 with 7, and so on.
    for (int f = 0; f + gap < options.frames; f += gap + 1) {
        detect(f, before);
        detect(f + gap, after);
        const synth::CameraPose then = generator.pose(f);
        const synth::CameraPose now = generator.pose(f + gap);
        for (const tracker::Feature& a : before) {
            const auto point = sceneHit(generator, then, a.x, a.y);
            const auto truth = point ? seenAt(generator, now, *point) : std::nullopt;
            if (!truth) {
                continue;
            }
            for (const tracker::Feature& b : after) {
                // Candidates are the later frame's corners within 9 pixels of the earlier corner's
                // own position, not of its true one.
                if (std::hypot(b.x - a.x, b.y - a.y) > 9.0f) {
                    continue;
                }
                float dot = 0.0f;
                for (std::size_t i = 0; i < a.descriptor.size(); ++i) {
                    dot += a.descriptor[i] * b.descriptor[i];
                }
                // A candidate within 1.5 pixels of the true position counts as the same point. Its
                // similarity (1 + dot) / 2 maps a dot of 1 to 1 and a dot of -1 to 0.
                const bool same = std::hypot(b.x - truth->x, b.y - truth->y) < 1.5f;
                (same ? measured.same : measured.other).push_back((1.0f + dot) / 2.0f);
            }
        }
    }
    return measured;
}

} // namespace tamblin::bench
