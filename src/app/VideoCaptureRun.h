#pragma once

#include "platform/camera/GStreamerSource.h"

#include <functional>
#include <memory>
#include <vector>

namespace tamblin::capture {
class CameraView;
}

namespace tamblin::platform::camera {
class CaptureDevice;
}

namespace tamblin::app {

// A video filmed by an open capture screen, as a person would film the
// object: every frame in order as soon as the screen has taken the last one
// (not in real time), the tracker choosing the photos (a tablet's automatic
// mode; on a handset a tracker beside the screen presses the shutter at its
// key frames, the still being the full picture of that frame).
class VideoCaptureRun {
public:
    struct Progress {
        std::size_t frames = 0;
        std::size_t expectedFrames = 0; // from the container's duration; 0 when unknown
        int photos = 0;
        double seconds = 0;
    };
    struct Photo {
        int number = 0;
        std::size_t frame = 0;
    };

    // The device that films the video; connect it where the screen finds
    // its camera.
    static std::shared_ptr<platform::camera::CaptureDevice> videoDevice(std::shared_ptr<platform::camera::GStreamerSource> video,
                                                                        std::function<void()> ended);

    VideoCaptureRun(capture::CameraView& view, std::shared_ptr<platform::camera::GStreamerSource> video);
    ~VideoCaptureRun();
    VideoCaptureRun(const VideoCaptureRun&) = delete;
    VideoCaptureRun& operator=(const VideoCaptureRun&) = delete;

    // Starts the screen's session at full pace; onFrame after every frame,
    // on the main run loop.
    void start(std::function<void(const Progress&)> onFrame);
    // Stops the session and waits for every photo to be on disk.
    void finish();

    const Progress& progress() const { return m_progress; }
    const std::vector<Photo>& photos() const { return m_photos; }

private:
    class HandsetShutter;
    capture::CameraView& m_view;
    std::shared_ptr<platform::camera::GStreamerSource> m_video;
    std::unique_ptr<HandsetShutter> m_shutter;
    Progress m_progress;
    std::vector<Photo> m_photos;
    double m_startedAt = 0;
};

} // namespace tamblin::app
