#pragma once

#include "tracker/ImagePyramid.h"

namespace tamblin::tracker {

struct TrackResult {
    float score = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// Follows the point (x0, y0) of the previous pyramid into the current one,
// coarse to fine over levels 3..0 with a rotation-aware 8x8 template. A
// level where the template or the estimate comes within the search margin
// of the border is skipped. The score is the last level's alignment score
// (0 when no level was usable, negative when alignment gave up); the
// position is always in working-image (level 0) coordinates.
TrackResult trackFeature(const ImagePyramid& previous, const ImagePyramid& current, float x0, float y0);

// trackFeature followed by the acceptance check: a positive score becomes
// (1 + c) / 2 with c the 20-pixel patch correlation between the previous
// working image at the old position and the current one at the new
// position. The tracker keeps a feature whose score exceeds 0.8.
TrackResult trackAndVerifyFeature(const ImagePyramid& previous, const ImagePyramid& current, float x0, float y0);

} // namespace tamblin::tracker
