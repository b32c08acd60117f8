#pragma once

#include "tracker/CameraPath.h"
#include "tracker/CornerExtraction.h"
#include "tracker/Descriptor.h"
#include "tracker/FeatureTracking.h"
#include "tracker/ImagePyramid.h"
#include "tracker/KeyFrameUpdate.h"
#include "tracker/Linear3.h"
#include "tracker/RobustWorkspace.h"
#include "tracker/Track.h"
#include "tracker/TrackerStatus.h"
#include "tracker/TrackerTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

namespace tamblin::tracker {

// Live analysis of the capture's video frames: follows corners of a
// 640x360 grey working image from frame to frame, measures the parallax
// gained since the last key frame with the rotation the motion sensor gives,
// and answers TS_OK_KEYFRAME when the next photo should be taken. Key frames
// place the camera and triangulate the tracks (see KeyFrameUpdate). All
// buffers are made by the constructor; frames come one at a time from one
// thread, and each call fans its per-feature work out to the work queue.
class Tracker {
public:
    static constexpr int kMaxKeyFrames = 60;

    // verbose: write the frame-by-frame diagnostic lines to the log (at its
    // verbose level) even when that level is off.
    explicit Tracker(bool verbose = false, std::optional<CameraIntrinsics> intrinsics = std::nullopt);
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    // One video frame: bgra (width * 4 bytes per row, read only for track
    // colours), its grey image (width * height bytes), the device rotation
    // (camera to world, row-major; all zeros without motion data) and whether
    // the user asked for a photo, which forces a key frame while tracking and
    // a restart otherwise.
    TrackerStatus processFrame(const std::uint8_t* bgra, const std::uint8_t* grey, int width, int height, const Mat3& rotation,
                               bool grabRequested);

    // Back to the state of a new tracker; the buffers stay allocated.
    void reset();

    // For the overlay after each call: the current features in frame
    // coordinates (x, y each) and their colours (r, g, b, 1 each).
    int nbFeatures() const { return m_nbFeatures; }
    std::span<const float> features() const { return {m_features.data(), 2 * static_cast<std::size_t>(m_nbFeatures)}; }
    std::span<const float> featuresColor() const { return {m_featuresColor.data(), 4 * static_cast<std::size_t>(m_nbFeatures)}; }
    // The current features in working-image coordinates.
    std::span<const Feature> currentFeatures() const { return {m_prevFeats.data(), static_cast<std::size_t>(m_nPrevFeats)}; }

    const CameraPath& keyFrames() const { return m_keyFrames; }
    const std::vector<Track>& tracks() const { return m_tracks; }
    const Vec3& currentCentre() const { return m_currentCentre; }

    TrackerStatus state() const { return m_state; }
    int frameCounter() const { return m_frameCounter; }
    int lastKeyFrameIndex() const { return m_lastKeyFrame; }
    int prevFeatureCount() const { return m_nPrevFeats; }
    int refFeatureCount() const { return m_nRefFeats; }
    // Mean parallax in degrees of the last tracked frame (0 when none).
    float parallaxStatistic() const { return m_parallax; }
    int scaleFactor() const { return m_scaleFactor; }
    const CameraIntrinsics& intrinsics() const { return m_intrinsics; }
    const WorkMaps& workMaps() const { return m_maps; }

private:
    struct Frame;

    TrackerStatus trackingStep(const Frame& frame);
    void extendTracks(const Frame& frame);
    void followCamera(const Frame& frame);
    int detect(TrackerStatus result);
    enum class Relocalisation { Failed, WithoutParallax, WithParallax };
    Relocalisation relocalise(const Frame& frame, int cornerCount);
    TrackerStatus resumeTracking(const Frame& frame);
    void innerReset();
    void newReference(const Frame& frame, int cornerCount);
    void endFrame(int currentCount, bool pyramidBuilt);
    TrackerStatus staleness(TrackerStatus result) const;
    TrackerStatus abandonFrame(TrackerStatus result);
    void publishFeatures(const Frame& frame, std::span<const Feature> features);
    TrackerStatus finish(TrackerStatus result);
    bool verbose() const;

    bool m_verbose = false;
    TrackerStatus m_state = TS_IDLE;
    int m_frameCounter = 0;
    CameraIntrinsics m_intrinsics;
    int m_lastKeyFrame = 0;
    // Per current feature: its index among the reference features, or -1.
    std::vector<int> m_refIndexMap;
    ImagePyramid m_prevPyramid;
    std::vector<std::uint8_t> m_prevImage;
    WorkMaps m_maps;
    std::vector<Feature> m_prevFeats;
    int m_nPrevFeats = 0;
    std::vector<Feature> m_refFeats;
    int m_nRefFeats = 0;
    // Features tracking last (re)started from: the key frame's corners, or
    // the corners a relocalisation without key frame resumed with.
    int m_nTrackedFrom = 0;
    Mat3 m_refRotation{};
    // The tracks' observations live in one arena, made up front and reused
    // after every reset; a capture that outgrows it continues on the heap.
    std::vector<std::byte> m_trackMemory;
    std::pmr::monotonic_buffer_resource m_trackArena;
    std::vector<Track> m_tracks;
    float m_parallax = 0.0f;
    Vec3 m_currentCentre{};
    CameraPath m_keyFrames;
    int m_scaleFactor = 1;

    // Per-frame buffers, sized once.
    ImagePyramid m_pyramid;
    std::vector<std::uint8_t> m_image;
    CornerExtractor m_extractor;
    std::vector<TrackResult> m_tracked;
    std::vector<Feature> m_survivors;
    std::vector<int> m_survivorSource;
    int m_nSurvivors = 0;
    std::vector<Feature> m_corners;
    std::vector<FeatureMatch> m_matches;
    int m_nMatches = 0;
    std::vector<int> m_nextRefIndexMap;
    std::vector<Point2> m_resectionFeatures;
    std::vector<Vec3> m_resectionPoints;
    RobustWorkspace m_robust;
    KeyFrameScratch m_keyFrameScratch;

    std::vector<float> m_features;
    std::vector<float> m_featuresColor;
    int m_nbFeatures = 0;
};

} // namespace tamblin::tracker
