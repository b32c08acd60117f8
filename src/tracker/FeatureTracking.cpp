/*
 * Tracks a point between two pyramids from coarse to fine, then verifies the result by patch
 * correlation on the working image. trackFeature carries the template centre, the estimate, the
 * rotation and the search radius from level 3 down to 0, doubling the positions at each step down.
 * At each usable level, alignTemplate refines them in place. trackAndVerifyFeature replaces a
 * positive alignment score with a correlation score.
 */
#include "tracker/FeatureTracking.h"

#include "tracker/PatchCorrelation.h"
#include "tracker/TemplateAlignment.h"

#include <algorithm>
#include <cmath>

namespace tamblin::tracker {

namespace {

constexpr int kMaxIterations = 2;
constexpr int kCorrelationWindow = 20;
// Half-diagonal of the 8x8 template grown by one pixel.
const float kTemplateReach = std::sqrt(50.0f);

bool insideMargin(float x, float y, float margin, int width, int height)
{
    return x - margin >= 0.0f && y - margin >= 1.0f && x + margin < static_cast<float>(width)
        && y + margin < static_cast<float>(height);
}

} // namespace

TrackResult trackFeature(const ImagePyramid& previous, const ImagePyramid& current, float x0, float y0)
{
    constexpr int kTop = ImagePyramid::kLevelCount;
    // With three levels this is 1/8, so a working-image point (400, 200) starts at (50, 25) on
    // level 3.
    const float toTop = 1.0f / static_cast<float>(1 << kTop);
    float centreX = x0 * toTop;
    float centreY = y0 * toTop;
    float x = centreX;
    float y = centreY;
    float theta = 0.0f;
    float score = 0.0f;
    // Integer division gives 20 / 8 = 2 pixels at level 3, doubled to 4, 8 and 16 on the way down.
    constexpr int kTopSearch = 20 / (1 << kTop);
    float search = static_cast<float>(kTopSearch);
    int level = kTop;
    for (; level >= 0; --level) {
        const int width = ImagePyramid::levelWidth(level);
        const int height = ImagePyramid::levelHeight(level);
        // The margin covers the template's rotated reach plus the search radius. At level 3 it is
        // about 7.07 + 2 = 9.07, floored to 9 for alignTemplate.
        const float margin = std::max(2.0f, kTemplateReach + search);
        if (insideMargin(centreX, centreY, margin, width, height) && insideMargin(x, y, margin, width, height)) {
            score = alignTemplate(previous.level(level), current.level(level), width, height, centreX, centreY, x, y, theta,
                                  static_cast<int>(std::floor(margin)), kMaxIterations);
            if (score < 0.0f) {
                // A negative score stops the descent, and level keeps the level where alignment
                // gave up; the estimate is scaled back from that level below.
                break;
            }
        }
        // Level 0 is already at working-image scale, so nothing is doubled there. After a full
        // descent level ends at -1, and toBase is 1.
        if (level > 0) {
            centreX *= 2.0f;
            centreY *= 2.0f;
            x *= 2.0f;
            y *= 2.0f;
            search *= 2.0f;
        }
    }
    // A search abandoned at a coarse level still reports level-0 coordinates.
    const float toBase = static_cast<float>(1 << std::max(level, 0));
    return TrackResult{score, x * toBase, y * toBase};
}

TrackResult trackAndVerifyFeature(const ImagePyramid& previous, const ImagePyramid& current, float x0, float y0)
{
    TrackResult result = trackFeature(previous, current, x0, y0);
    // Only a positive score is verified; a score of 0 (no usable level) or a negative score passes
    // through unchanged.
    if (result.score > 0.0f) {
        const float c = patchCorrelation(previous.level(0), kWorkingWidth, kWorkingHeight, current.level(0), kWorkingWidth,
                                         kWorkingHeight, x0, y0, result.x, result.y, kCorrelationWindow);
        result.score = (1.0f + c) / 2.0f;
    }
    return result;
}

} // namespace tamblin::tracker
