#pragma once

#include "platform/camera/CameraTypes.h"

namespace tamblin::synth {
class SequenceGenerator;
struct SequenceOptions;
} // namespace tamblin::synth

namespace tamblin::capture {

// A camera whose pictures are a synthetic scene rendered live, frame by
// frame, with the motion sensor's attitude of each frame; a still is the
// frame of the moment as JPEG.
class SyntheticCameraSource final : public platform::camera::FrameSource {
public:
    explicit SyntheticCameraSource(const synth::SequenceOptions& options);
    ~SyntheticCameraSource() override;

    double frameRate() const override;
    std::optional<platform::camera::VideoFrame> frame(std::size_t index) override;
    std::optional<std::string> stillJpeg(double time) override;

private:
    std::unique_ptr<synth::SequenceGenerator> m_generator;
};

} // namespace tamblin::capture
