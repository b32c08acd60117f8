#pragma once

#include "tracker/Linear3.h"
#include "tracker/Track.h"
#include "tracker/TrackerTypes.h"

#include <optional>
#include <span>

namespace tamblin::tracker {

// Display colours of a feature: green once its parallax since the last key
// frame passes 5 degrees, red below.
inline constexpr std::array<float, 3> kHighParallaxColour{0.0f, 1.0f, 0.0f};
inline constexpr std::array<float, 3> kLowParallaxColour{1.0f, 0.0f, 0.0f};
// A feature whose parallax was never measured: a corner detected at a key
// frame that took over no track, or one whose track started after the key
// frame. Yellow, so that "not measured yet" never reads as "too little
// parallax" (red) on the overlay. A feature keeps its colour while it is
// tracked, so it stays as last classified until measured again.
inline constexpr std::array<float, 3> kUnclassifiedColour{1.0f, 1.0f, 0.0f};

struct ParallaxFrame {
    int lastKeyFrame = 0;
    int frame = 0;
    Mat3 referenceRotation{};
    Mat3 rotation{};
};

// Angle in degrees between the ray of a point seen at `atKey` through the
// reference rotation and the ray of it seen at `now` through the current
// one; nothing when the two rays are the same within float rounding or a
// rotation is missing (zero rays).
std::optional<float> pairParallax(const CameraIntrinsics& k, const Mat3& referenceRotation, const Mat3& rotation, Point2 atKey,
                                  Point2 now);

// Angle in degrees between the rays of each feature's track at the last key
// frame and of the feature now, both seen through their rotations, for the
// features whose track began at or before the key frame and is continuous
// now. Colours those features and answers the mean angle, or nothing when
// no feature has one (no track, or no rotation: zero rays).
std::optional<float> parallaxStatistics(const CameraIntrinsics& k, const ParallaxFrame& frame, std::span<Feature> features,
                                        std::span<const Track> tracks);

} // namespace tamblin::tracker
