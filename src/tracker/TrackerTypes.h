#pragma once

#include <array>
#include <cstdint>

namespace tamblin::tracker {

// The tracker analyses one fixed grey image size, whatever the camera
// delivers; every kernel below works on it or on its pyramid levels.
inline constexpr int kWorkingWidth = 640;
inline constexpr int kWorkingHeight = 360;

inline constexpr int kDescriptorSide = 11;
inline constexpr int kDescriptorSize = kDescriptorSide * kDescriptorSide;

// Pinhole camera of the working image. The vertical focal length is
// focal * aspect; skew is carried for completeness and never used.
struct CameraIntrinsics {
    float cx = 320.0f;
    float cy = 180.0f;
    float focal = 596.0f;
    float aspect = 1.0f;
    float skew = 0.0f;
};

// One corner followed by the tracker, in working-image coordinates.
struct Feature {
    float x = 0.0f;
    float y = 0.0f;
    // Harris response at detection, tracking quality in [0, 1] afterwards.
    float score = 0.0f;
    // Zero until computeDescriptor writes it; a corner too close to the
    // border keeps the zeros.
    std::array<float, kDescriptorSize> descriptor{};
    std::int32_t trackId = -1;
    // Display colour, red/green/blue in 0..1.
    std::array<float, 3> colour{};
};

// A detector candidate. The candidate list is sized for the worst case
// (tens of thousands of entries), so it carries only what detection and
// refinement need; descriptors are made for the few corners kept.
struct Corner {
    float x = 0.0f;
    float y = 0.0f;
    float score = 0.0f;
};

struct Point2 {
    float x = 0.0f;
    float y = 0.0f;
};

} // namespace tamblin::tracker
