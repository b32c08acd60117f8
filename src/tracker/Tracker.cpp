#include "tracker/Tracker.h"

#include "tracker/FrameColour.h"
#include "tracker/GridSelection.h"
#include "tracker/ImageReduction.h"
#include "tracker/ParallaxStatistics.h"
#include "tracker/RobustResection.h"

#include "platform/Log.h"
#include "platform/Work.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

namespace tamblin::tracker {

namespace {

constexpr std::size_t kWorkingPixels = static_cast<std::size_t>(kWorkingWidth) * kWorkingHeight;
constexpr std::size_t kFeatureCapacity = kMaxCorners;
// A tracked feature is kept when its verified score passes this (a patch
// correlation above 0.6).
constexpr float kSurvivalScore = 0.8f;
constexpr int kMinCorners = 50;
constexpr float kKeyFrameParallax = 7.0f;
constexpr int kStaleFrames = 100;
constexpr int kResectionHypotheses = 200;
constexpr int kMinResectionInliers = 10;
// A corner relocalises against the reference corner it resembles most only
// when their similarity (1 + correlation) / 2 reaches this. Without it, on
// texture that repeats, the corners next to the right ones "match" and every
// lost frame relocalises into a key frame. Chosen from measurements on the
// synthetic captures (docs/tracker.md): true matches lie above it, the
// neighbours taken for them below.
constexpr float kRelocalisationSimilarity = 0.9f;
// Tracks are made at most once per surviving feature per frame; room for a
// long capture's worth up front keeps the list from moving every record as
// it grows.
constexpr std::size_t kTrackReserve = 4096;
// Room for that many tracks' first 128 observations, and as much again for
// the longest ones to double into.
constexpr std::size_t kTrackArenaBytes = 2 * kTrackReserve * Track::kInitialCapacity * sizeof(float);

std::size_t at(int i) { return static_cast<std::size_t>(i); }

} // namespace

struct Tracker::Frame {
    const std::uint8_t* bgra = nullptr;
    int width = 0;
    int height = 0;
    int scale = 1;
    Mat3 rotation{};
};

Tracker::Tracker(bool verbose, std::optional<CameraIntrinsics> intrinsics)
    : m_verbose(verbose)
    , m_intrinsics(intrinsics.value_or(CameraIntrinsics{}))
    , m_refIndexMap(kFeatureCapacity, -1)
    , m_prevImage(kWorkingPixels)
    , m_prevFeats(kFeatureCapacity)
    , m_refFeats(kFeatureCapacity)
    , m_trackMemory(kTrackArenaBytes)
    , m_trackArena(m_trackMemory.data(), m_trackMemory.size())
    , m_image(kWorkingPixels)
    , m_tracked(kFeatureCapacity)
    , m_survivors(kFeatureCapacity)
    , m_survivorSource(kFeatureCapacity)
    , m_corners(kFeatureCapacity)
    , m_matches(kFeatureCapacity)
    , m_nextRefIndexMap(kFeatureCapacity)
    , m_features(2 * kFeatureCapacity)
    , m_featuresColor(4 * kFeatureCapacity)
{
    m_tracks.reserve(kTrackReserve);
    m_keyFrames.centres.reserve(kMaxKeyFrames + 1);
    m_keyFrames.rotations.reserve(kMaxKeyFrames + 1);
    m_keyFrames.frames.reserve(kMaxKeyFrames + 1);
    m_resectionFeatures.reserve(kFeatureCapacity);
    m_resectionPoints.reserve(kFeatureCapacity);
    m_keyFrameScratch.atKeyFrame.reserve(kFeatureCapacity);
    m_keyFrameScratch.atFrame.reserve(kFeatureCapacity);
}

TrackerStatus Tracker::processFrame(const std::uint8_t* bgra, const std::uint8_t* grey, int width, int height,
                                    const Mat3& rotation, bool grabRequested)
{
    // The capture has all the photos it can take: stop analysing, but keep
    // honouring the user's own photo requests.
    if (m_keyFrames.size() > kMaxKeyFrames) {
        m_nPrevFeats = 0;
        m_nbFeatures = 0;
        return grabRequested ? TS_OK_KEYFRAME : TS_OK;
    }
    // A frame without pixels has no corners: it is answered as such instead
    // of being read.
    if (bgra == nullptr || grey == nullptr || width < 1 || height < 1) {
        return finish(abandonFrame(TS_FEW_CORNERS));
    }
    TrackerStatus result = TS_IDLE;
    if (grabRequested) {
        result = isTrackingStatus(m_state) ? TS_OK_KEYFRAME : TS_IDLE;
    } else if (isTrackingStatus(m_state)) {
        result = TS_OK;
    } else if (isLostStatus(m_state)) {
        result = TS_LOST_MATCHING;
    }
    const Frame frame{bgra, width, height, frameScale(width), rotation};
    reduceFrame(grey, width, height, m_image.data());

    m_nSurvivors = 0;
    bool pyramidBuilt = false;
    if (result == TS_OK && m_nPrevFeats >= 1) {
        result = trackingStep(frame);
        pyramidBuilt = true;
    }
    if (result == TS_OK) {
        endFrame(m_nSurvivors, pyramidBuilt);
        m_survivors.swap(m_prevFeats);
        publishFeatures(frame, {m_prevFeats.data(), at(m_nPrevFeats)});
        return finish(staleness(TS_OK));
    }

    const int cornerCount = detect(result);
    if (cornerCount < kMinCorners) {
        return finish(abandonFrame(TS_FEW_CORNERS));
    }
    if (result == TS_IDLE) {
        innerReset();
        m_keyFrames.centres.push_back({0.0f, 0.0f, 0.0f});
    } else {
        if (result != TS_OK_KEYFRAME) {
            const Relocalisation found = relocalise(frame, cornerCount);
            if (found == Relocalisation::Failed) {
                return finish(abandonFrame(TS_LOST_MATCHING));
            }
            if (found == Relocalisation::WithoutParallax) {
                return finish(resumeTracking(frame));
            }
        }
        const KeyFrameInput input{{m_corners.data(), at(cornerCount)},
                                  rotation,
                                  m_refRotation,
                                  m_lastKeyFrame,
                                  m_frameCounter,
                                  m_currentCentre,
                                  verbose()};
        keyFrameUpdate(m_intrinsics, input, m_tracks, m_keyFrames, m_keyFrameScratch);
    }
    newReference(frame, cornerCount);
    endFrame(cornerCount, false);
    m_corners.swap(m_prevFeats);
    publishFeatures(frame, {m_prevFeats.data(), at(m_nPrevFeats)});
    return finish(TS_OK_KEYFRAME);
}

TrackerStatus Tracker::trackingStep(const Frame& frame)
{
    m_pyramid.build(m_image.data());
    platform::work::parallelFor(0, at(m_nPrevFeats), [this](std::size_t i) {
        const Feature& previous = m_prevFeats[i];
        const bool referenced = static_cast<int>(i) < m_nRefFeats && m_refIndexMap[i] >= 0;
        m_tracked[i] = referenced ? trackAndVerifyFeature(m_prevPyramid, m_pyramid, previous.x, previous.y)
                                  : TrackResult{0.0f, previous.x, previous.y};
    });
    int n = 0;
    for (int i = 0; i < m_nPrevFeats; ++i) {
        const TrackResult& tracked = m_tracked[at(i)];
        if (tracked.score > kSurvivalScore) {
            Feature& survivor = m_survivors[at(n)];
            survivor = m_prevFeats[at(i)];
            survivor.x = tracked.x;
            survivor.y = tracked.y;
            survivor.score = tracked.score;
            m_survivorSource[at(n)] = i;
            ++n;
        }
    }
    m_nSurvivors = n;
    if (n == 0 || 2 * n < m_nPrevFeats) {
        if (verbose()) {
            std::ostringstream line;
            line << "nFeats: " << n << "\tm_nPrevFeats: " << m_nPrevFeats << "\t=> LOST_TRACKING";
            platform::log::verbose(line.str());
        }
        return LOST_TRACKING;
    }
    // Fewer than a fifth of the corners tracking started from: those of the
    // key frame, or, after a relocalisation that made no key frame, those
    // it resumed with (a fifth of the key frame's would be lost at once).
    if (5 * n < m_nTrackedFrom) {
        if (verbose()) {
            std::ostringstream line;
            line << "nFeats: " << n << "\tm_nRefFeats: " << m_nTrackedFrom << "\t=> TS_OK_KEYFRAME";
            platform::log::verbose(line.str());
        }
        return TS_OK_KEYFRAME;
    }
    extendTracks(frame);
    const ParallaxFrame parallaxFrame{m_lastKeyFrame, m_frameCounter, m_refRotation, frame.rotation};
    const auto parallax = parallaxStatistics(m_intrinsics, parallaxFrame, {m_survivors.data(), at(n)}, m_tracks);
    m_parallax = parallax.value_or(0.0f);
    followCamera(frame);
    if (parallax && *parallax > kKeyFrameParallax) {
        return TS_OK_KEYFRAME;
    }
    std::fill_n(m_nextRefIndexMap.begin(), m_nRefFeats, -1);
    for (int j = 0; j < n; ++j) {
        m_nextRefIndexMap[at(j)] = m_refIndexMap[at(m_survivorSource[at(j)])];
    }
    m_refIndexMap.swap(m_nextRefIndexMap);
    return TS_OK;
}

void Tracker::extendTracks(const Frame& frame)
{
    m_resectionFeatures.clear();
    m_resectionPoints.clear();
    for (int j = 0; j < m_nSurvivors; ++j) {
        Feature& survivor = m_survivors[at(j)];
        const Feature& previous = m_prevFeats[at(m_survivorSource[at(j)])];
        // Observations carry no frame numbers, only their place after the
        // first frame, so a track can only grow by the frame right after its
        // last one. A feature whose track was not extended in the previous
        // frame (it took the track over at a key frame made by feature drop,
        // where tracks are not extended) starts a track of its own instead of
        // filing this position under the wrong frame.
        const bool fresh = survivor.trackId < 0 || m_tracks[at(survivor.trackId)].lastFrame() != m_frameCounter - 1;
        if (fresh) {
            const auto colour
                = blockColour(frame.bgra, frame.width, frame.height, static_cast<int>(std::floor(frame.scale * survivor.x)) - 2,
                              static_cast<int>(std::floor(frame.scale * survivor.y)) - 2);
            m_tracks.emplace_back(m_frameCounter - 1, previous.x, previous.y, colour, &m_trackArena);
            survivor.trackId = static_cast<int>(m_tracks.size()) - 1;
        }
        Track& track = m_tracks[at(survivor.trackId)];
        if (track.hasPoint && !fresh) {
            m_resectionFeatures.push_back({survivor.x, survivor.y});
            m_resectionPoints.push_back(track.point);
        }
        track.append(survivor.x, survivor.y);
    }
}

void Tracker::followCamera(const Frame& frame)
{
    if (m_resectionFeatures.size() < 2) {
        return;
    }
    const auto estimate = robustResection(m_intrinsics, frame.rotation, m_resectionFeatures, m_resectionPoints,
                                          kResectionHypotheses, false, m_robust);
    if (estimate && estimate->inlierCount > kMinResectionInliers) {
        m_currentCentre = estimate->centre;
    }
}

bool Tracker::verbose() const { return m_verbose || platform::log::verboseEnabled(); }

int Tracker::detect(TrackerStatus result)
{
    const int count = m_extractor.extract(m_image.data(), m_maps, m_corners);
    if (verbose()) {
        platform::log::verbose("Extract: " + std::to_string(count));
    }
    for (Feature& corner : std::span(m_corners).first(at(count))) {
        corner.trackId = -1;
        corner.colour = kUnclassifiedColour;
    }
    if (count < kMinCorners || result != TS_OK_KEYFRAME || m_nSurvivors == 0) {
        return count;
    }
    // The survivors hand their tracks on to the new corners they match.
    for (Feature& survivor : std::span(m_survivors).first(at(m_nSurvivors))) {
        // Near the border no descriptor fits; a zero one matches nothing
        // better than by chance.
        survivor.descriptor.fill(0.0f);
        computeDescriptor(survivor.x, survivor.y, m_maps.smoothed.data(), kWorkingWidth, kWorkingHeight,
                          survivor.descriptor.data());
    }
    const int matched = matchFeatures({m_survivors.data(), at(m_nSurvivors)}, {m_corners.data(), at(count)}, m_matches);
    for (const FeatureMatch& match : std::span(m_matches).first(at(matched))) {
        m_corners[at(match.b)].trackId = m_survivors[at(match.a)].trackId;
        m_corners[at(match.b)].colour = m_survivors[at(match.a)].colour;
    }
    return count;
}

Tracker::Relocalisation Tracker::relocalise(const Frame& frame, int cornerCount)
{
    const int matched = matchFeatures({m_refFeats.data(), at(m_nRefFeats)}, {m_corners.data(), at(cornerCount)}, m_matches,
                                      kRelocalisationSimilarity);
    m_nMatches = matched;
    Relocalisation found
        = 10 * matched > 3 * std::min(m_nRefFeats, cornerCount) ? Relocalisation::WithoutParallax : Relocalisation::Failed;
    // Losing most corners says nothing about how far the view moved: the
    // frame is a key frame only when the matches show the parallax.
    if (found != Relocalisation::Failed) {
        double sum = 0.0;
        int measured = 0;
        for (const FeatureMatch& match : std::span(m_matches).first(at(matched))) {
            const Feature& was = m_refFeats[at(match.a)];
            const Feature& now = m_corners[at(match.b)];
            if (const auto degrees = pairParallax(m_intrinsics, m_refRotation, frame.rotation, {was.x, was.y}, {now.x, now.y})) {
                sum += *degrees;
                ++measured;
            }
        }
        if (measured > 0 && sum / measured > kKeyFrameParallax) {
            found = Relocalisation::WithParallax;
        }
    }
    if (verbose()) {
        const char* outcome = found == Relocalisation::WithParallax ? "\t=> TS_OK_KEYFRAME"
            : found == Relocalisation::WithoutParallax              ? "\t=> TS_OK"
                                                                    : "\t=> TS_LOST_MATCHING";
        std::ostringstream line;
        line << "nMatches: " << matched << "\tm_nRefFeats: " << m_nRefFeats << outcome;
        platform::log::verbose(line.str());
    }
    return found;
}

TrackerStatus Tracker::resumeTracking(const Frame& frame)
{
    // The matched corners go on as the features of the reference key frame
    // they were matched to; a corner several reference corners chose is
    // kept once.
    std::fill_n(m_survivorSource.begin(), kFeatureCapacity, 0);
    int n = 0;
    for (const FeatureMatch& match : std::span(m_matches).first(at(m_nMatches))) {
        if (m_survivorSource[at(match.b)] != 0) {
            continue;
        }
        m_survivorSource[at(match.b)] = 1;
        m_survivors[at(n)] = m_corners[at(match.b)];
        m_nextRefIndexMap[at(n)] = match.a;
        ++n;
    }
    std::fill(m_nextRefIndexMap.begin() + n, m_nextRefIndexMap.end(), -1);
    m_refIndexMap.swap(m_nextRefIndexMap);
    m_nTrackedFrom = n;
    endFrame(n, false);
    m_survivors.swap(m_prevFeats);
    publishFeatures(frame, {m_prevFeats.data(), at(m_nPrevFeats)});
    return staleness(TS_OK);
}

void Tracker::newReference(const Frame& frame, int cornerCount)
{
    m_currentCentre = m_keyFrames.centres.back();
    m_lastKeyFrame = m_frameCounter;
    m_keyFrames.frames.push_back(m_frameCounter);
    std::copy_n(m_corners.begin(), cornerCount, m_refFeats.begin());
    m_nRefFeats = cornerCount;
    m_nTrackedFrom = cornerCount;
    m_refRotation = frame.rotation;
    m_keyFrames.rotations.push_back(frame.rotation);
    std::iota(m_refIndexMap.begin(), m_refIndexMap.begin() + cornerCount, 0);
}

void Tracker::endFrame(int currentCount, bool pyramidBuilt)
{
    ++m_frameCounter;
    m_nPrevFeats = currentCount;
    if (!pyramidBuilt) {
        m_pyramid.build(m_image.data());
    }
    // Level 0 of a pyramid points into its image buffer, and swapping the
    // vectors keeps each buffer where it is: the pair stays consistent.
    m_image.swap(m_prevImage);
    m_pyramid.swap(m_prevPyramid);
}

TrackerStatus Tracker::staleness(TrackerStatus result) const
{
    return m_frameCounter - m_lastKeyFrame > kStaleFrames ? TS_OK_STALE : result;
}

TrackerStatus Tracker::abandonFrame(TrackerStatus result)
{
    m_nPrevFeats = 0;
    m_nbFeatures = 0;
    return result;
}

void Tracker::publishFeatures(const Frame& frame, std::span<const Feature> features)
{
    m_scaleFactor = frame.scale;
    const auto s = static_cast<float>(frame.scale);
    m_nbFeatures = static_cast<int>(features.size());
    for (std::size_t i = 0; i < features.size(); ++i) {
        m_features[2 * i] = features[i].x * s;
        m_features[2 * i + 1] = features[i].y * s;
        std::copy(features[i].colour.begin(), features[i].colour.end(), m_featuresColor.begin() + static_cast<long>(4 * i));
        m_featuresColor[4 * i + 3] = 1.0f;
    }
}

TrackerStatus Tracker::finish(TrackerStatus result)
{
    // Before the first key frame nothing is being tracked, so the state stays
    // idle whatever the frame gave.
    if (m_state != TS_IDLE || result == TS_OK_KEYFRAME) {
        m_state = result;
    }
    return result;
}

void Tracker::innerReset()
{
    m_tracks.clear();
    m_trackArena.release();
    m_keyFrames.clear();
    m_parallax = 0.0f;
}

void Tracker::reset()
{
    m_state = TS_IDLE;
    m_frameCounter = 0;
    m_lastKeyFrame = 0;
    m_scaleFactor = 1;
    m_nPrevFeats = 0;
    m_nRefFeats = 0;
    m_nTrackedFrom = 0;
    m_nbFeatures = 0;
    m_currentCentre = {0.0f, 0.0f, 0.0f};
    innerReset();
}

} // namespace tamblin::tracker
