#pragma once

#include "tracker/Linear3.h"

#include <cstddef>
#include <vector>

namespace tamblin::tracker {

// The key frames so far: entry i of each list describes key frame i.
struct CameraPath {
    std::vector<Vec3> centres;
    std::vector<Mat3> rotations;
    // The tracker's frame counter at each key frame.
    std::vector<int> frames;

    std::size_t size() const { return centres.size(); }
    void clear()
    {
        centres.clear();
        rotations.clear();
        frames.clear();
    }
};

} // namespace tamblin::tracker
