#pragma once

#include "synth/Attitude.h"
#include "synth/SequenceOptions.h"
#include "synth/SyntheticScene.h"

#include <cstdint>

namespace tamblin::synth {

// Intrinsics of a frame of the given width such that the tracker's working
// image made from it (reduceFrame) has the tracker's default intrinsics
// (320, 180, 596): focal 596 s, and the principal point moved to where the
// working pixel centre falls in the frame (a 2x2 block mean centres working
// pixel x at frame x 2x + 0.5).
tracker::CameraIntrinsics frameIntrinsics(int width);

// The camera path, the frames and the attitude of a synthetic sequence,
// made on demand so that tests can keep sequences in memory.
class SequenceGenerator {
public:
    explicit SequenceGenerator(SequenceOptions options);

    const SequenceOptions& options() const { return m_options; }
    const SyntheticScene& scene() const { return m_scene; }
    const tracker::CameraIntrinsics& intrinsics() const { return m_intrinsics; }

    CameraPose pose(int frame) const { return poseAt(frame); }
    // The pose at any time, counted in frames (exposures reach between them).
    CameraPose poseAt(double frame) const;
    Attitude attitude(int frame) const { return attitudeFromRotation(pose(frame).rotation); }
    double time(int frame) const { return frame / m_options.frameRate; }
    bool isBlank(int frame) const { return m_options.blankFrames.count(frame) != 0; }
    bool isOccluded(int frame) const { return m_options.occludedFrames.count(frame) != 0; }

    // Draws frame `frame` as BGRA, width * 4 bytes per row.
    void render(int frame, std::uint8_t* bgra) const;

private:
    SequenceOptions m_options;
    SyntheticScene m_scene;
    tracker::CameraIntrinsics m_intrinsics;
    CameraPose m_start;
};

// Camera-to-world rotation of a camera at `centre` looking at `target`,
// image y pointing down the world's y axis as far as possible.
tracker::Mat3 lookAt(const tracker::Vec3& centre, const tracker::Vec3& target);

} // namespace tamblin::synth
