#pragma once

#include "tracker/CameraPath.h"
#include "tracker/Linear3.h"
#include "tracker/RobustWorkspace.h"
#include "tracker/Track.h"
#include "tracker/TrackerTypes.h"

#include <span>
#include <vector>

namespace tamblin::tracker {

// What a key frame knows: its corners (with the tracks they took over), its
// rotation, and the last key frame it is measured against.
struct KeyFrameInput {
    std::span<const Feature> corners;
    Mat3 rotation{};
    // Rotation and frame index of the last key frame; its centre is the
    // newest entry of the camera path.
    Mat3 referenceRotation{};
    int lastKeyFrame = 0;
    int frame = 0;
    // Where resection last placed the camera: the key frame goes there when
    // the tracks give no direction of motion.
    Vec3 currentCentre{};
    // The tracker's diagnostic lines are on: the robust translation writes
    // its line.
    bool verbose = false;
};

// Scratch of the key-frame update, kept by its caller so that it grows only
// until it has seen the largest key frame.
struct KeyFrameScratch {
    RobustWorkspace robust;
    std::vector<Point2> atKeyFrame;
    std::vector<Point2> atFrame;
    std::vector<int> pairCorners;
};

// Places a key frame: the direction of motion from the last key frame (robust
// translation over the tracks seen in both), its length from the points
// already triangulated, then (re)triangulation of every track seen now from
// up to 10 views. Appends the new centre to path.centres (the caller adds the
// rotation and frame index) and answers it. Tracks whose points reproject
// 4 pixels or more from their observations become rejected.
Vec3 keyFrameUpdate(const CameraIntrinsics& k, const KeyFrameInput& input, std::vector<Track>& tracks, CameraPath& path,
                    KeyFrameScratch& scratch);

} // namespace tamblin::tracker
