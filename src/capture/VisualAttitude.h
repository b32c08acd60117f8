#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace tamblin::capture {

// The camera's attitude read from its pictures, for cameras that come
// without a motion sensor (desktop cameras, video files): what the device's
// attitude gives the tracker, so that it measures parallax from the turn of
// the view rather than from how far the picture slides. Corners are followed
// from frame to frame (pyramidal Lucas-Kanade); the rotation since an anchor
// frame comes from the essential matrix of the corners seen in both (five
// points, RANSAC), and the anchor moves on once most of its corners are lost.
// The first frame's attitude is the identity; only rotations between frames
// are meaningful, which is all the tracker compares.
class VisualAttitude {
public:
    using Rotation = std::array<float, 9>; // row-major, camera to world, as the tracker takes it

    // focal: the camera's focal length in pixels of a 640-pixel-wide picture
    // (the tracker's working width); pictures of other widths are scaled to it.
    explicit VisualAttitude(float focal);
    ~VisualAttitude();
    VisualAttitude(const VisualAttitude&) = delete;
    VisualAttitude& operator=(const VisualAttitude&) = delete;

    // One frame, BGRA with bytesPerRow per row: its attitude. Frames must
    // follow each other in time; after a gap the estimate starts afresh from
    // the last attitude (a jump loses the corners and moves the anchor).
    Rotation update(const std::uint8_t* bgra, int width, int height, int bytesPerRow);
    void reset();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tamblin::capture
