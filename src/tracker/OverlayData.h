#pragma once

#include "tracker/CameraPath.h"
#include "tracker/Linear3.h"
#include "tracker/Track.h"

#include <span>
#include <vector>

namespace tamblin::tracker {

// Tracks shown in the 3D overlay must have been seen in this many key
// frames: fewer views leave a point too poorly placed to show.
inline constexpr int kOverlayMinKeyFrames = 3;

// Key frames whose frame index lies within the track's observations.
int keyFramesSeeing(const Track& track, std::span<const int> keyFrameIndices);

// The overlay's point cloud, in track order: x, y, z, r, g, b (colour
// 0..255) of every track that has a point, is not rejected and was seen in
// at least three key frames. Replaces the contents of `points`.
void overlayPoints(std::span<const Track> tracks, std::span<const int> keyFrameIndices, std::vector<float>& points);

// Centre and scale that fit the overlay into a unit box.
struct OverlayNormalisation {
    Vec3 avg{};
    float scale = 1.0f;
};

// Centres and scales the overlay after a key frame: points (6 floats each,
// colours untouched) and key-frame centres (3 floats each) become
// scale * (value - avg). The centre is a trimmed mean of the point
// coordinates (when there are at least 21 points) blended with the
// key-frame centres, the newest nine weighted double once there are 11 key
// frames; the scale shrinks the cloud and the path to at most unit extent
// per axis and never enlarges them.
OverlayNormalisation normaliseOverlay(std::vector<float>& points, std::vector<float>& centres);

// The current camera centre in overlay coordinates.
Vec3 overlayPosition(const Vec3& centre, const OverlayNormalisation& normalisation);

// What the overlay shows after a key frame, copied from the tracker's
// tracks and camera path, and normalised.
struct OverlaySnapshot {
    std::vector<float> points;
    std::vector<float> centres;
    std::vector<float> rotations;
    OverlayNormalisation normalisation;
};

// Fills `snapshot` from the tracks and the camera path (at least one key
// frame) and normalises it.
void takeOverlaySnapshot(std::span<const Track> tracks, const CameraPath& path, OverlaySnapshot& snapshot);

} // namespace tamblin::tracker
