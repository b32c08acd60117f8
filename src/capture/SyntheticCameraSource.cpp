/*
 * Serves a synthetic sequence as a camera. Each frame is rendered on request into a fresh BGRA
 * buffer with its time, index and, when enabled, attitude. A still is the frame nearest a given
 * time, encoded as JPEG. The generator is created once and owned for the source's life.
 */
#include "capture/SyntheticCameraSource.h"

#include "platform/imaging/ImageUtil.h"
#include "synth/SequenceGenerator.h"

#include <algorithm>
#include <cmath>

namespace tamblin::capture {

namespace camera = platform::camera;

SyntheticCameraSource::SyntheticCameraSource(const synth::SequenceOptions& options)
    : m_generator(std::make_unique<synth::SequenceGenerator>(options))
{
}

// Defined here, where SequenceGenerator is a complete type, so the unique_ptr can destroy it.
SyntheticCameraSource::~SyntheticCameraSource() = default;

double SyntheticCameraSource::frameRate() const { return m_generator->options().frameRate; }

std::optional<camera::VideoFrame> SyntheticCameraSource::frame(std::size_t index)
{
    const synth::SequenceOptions& options = m_generator->options();
    if (index >= static_cast<std::size_t>(options.frames)) {
        return std::nullopt;
    }
    const int number = static_cast<int>(index);
    camera::VideoFrame frame;
    frame.width = options.width;
    frame.height = options.height;
    // Rows are packed with no padding: 640 wide gives 2560 bytes a row, or 1,228,800 bytes at 480
    // high.
    frame.bytesPerRow = options.width * 4;
    frame.bgra.resize(static_cast<std::size_t>(frame.bytesPerRow) * static_cast<std::size_t>(frame.height));
    m_generator->render(number, frame.bgra.data());
    frame.time = m_generator->time(number);
    frame.index = index;
    if (options.withAttitude) {
        const synth::Attitude attitude = m_generator->attitude(number);
        frame.attitude = camera::Attitude{attitude.m, attitude.yaw, attitude.pitch, attitude.roll};
    }
    return frame;
}

std::optional<std::string> SyntheticCameraSource::stillJpeg(double time)
{
    const auto last = static_cast<long>(m_generator->options().frames) - 1;
    // At 30 frames a second with 90 frames, time 1.49 rounds to frame 45 and time 10 clamps to 89.
    // With no frames the index is 0, and frame() then returns nothing.
    const auto index = std::clamp(std::lround(time * frameRate()), 0L, std::max(0L, last));
    std::optional<camera::VideoFrame> picture = frame(static_cast<std::size_t>(index));
    if (!picture) {
        return std::nullopt;
    }
    // BGRA in memory is what QImage calls ARGB32 on this byte order.
    const QImage image(picture->bgra.data(), picture->width, picture->height, picture->bytesPerRow, QImage::Format_ARGB32);
    const QByteArray jpeg = platform::ImageUtil::jpegData(image, 0.95);
    if (jpeg.isEmpty()) {
        return std::nullopt;
    }
    return jpeg.toStdString();
}

} // namespace tamblin::capture
