#pragma once

#include "platform/camera/CameraTypes.h"
#include "platform/camera/SequenceDescription.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tamblin::platform::camera {

// Plays back a capture sequence folder (docs/capture-sequence.md): its
// frames as BGRA with their attitudes, and its stills, or the full-size
// frame of the moment when it has none.
class SequenceSource final : public FrameSource {
public:
    // None (with the reason) when the folder holds no readable sequence.
    static std::shared_ptr<SequenceSource> open(const std::string& folder, std::string* error);

    double frameRate() const override { return m_frameRate; }
    std::optional<VideoFrame> frame(std::size_t index) override;
    std::optional<std::string> stillJpeg(double time) override;

    std::size_t frameCount() const { return m_frames.size(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The attitude recorded with the frame shown at this time.
    std::optional<Attitude> attitudeAt(double time) const;

private:
    std::string m_folder;
    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 30;
    std::vector<SequenceDescription::Frame> m_frames;
    std::vector<SequenceDescription::Still> m_stills;
};

// Frames and stills a test hands over one by one.
class DrivenSource final : public FrameSource {
public:
    explicit DrivenSource(double frameRate = 30) : m_frameRate(frameRate) { }

    void push(VideoFrame frame);
    void setStill(std::optional<std::string> jpeg);
    // frame() waits up to this long for a frame not pushed yet.
    void setWait(std::chrono::milliseconds wait) { m_wait = wait; }
    void close();

    double frameRate() const override { return m_frameRate; }
    std::optional<VideoFrame> frame(std::size_t index) override;
    std::optional<std::string> stillJpeg(double time) override;

private:
    double m_frameRate;
    std::mutex m_mutex;
    std::condition_variable m_pushed;
    std::vector<VideoFrame> m_frames;
    std::optional<std::string> m_still;
    std::chrono::milliseconds m_wait{2000};
    bool m_closed = false;
};

} // namespace tamblin::platform::camera
