/*
 * Drives a capture screen from a video file instead of a live camera. videoDevice wraps the file's
 * source so that its end is posted to the main run loop. start sets the screen's session to take
 * frames as fast as they come and installs a frame observer that counts frames and records which
 * frames became photos. finish stops the session, restores real-time pace and waits for
 * outstanding stills and photos. On a tablet the screen's automatic mode takes the photos; on a
 * handset a private tracker finds key frames and the run presses the shutter. The observer
 * captures this, so the destructor clears it.
 */
#include "app/VideoCaptureRun.h"

#include "capture/CameraView.h"
#include "capture/GyroData.h"
#include "capture/VisualAttitude.h"
#include "platform/RunLoop.h"
#include "platform/camera/CaptureSession.h"
#include "tracker/GrayConversion.h"
#include "tracker/Tracker.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cmath>

namespace tamblin::app {

namespace camera = platform::camera;

namespace {

// A steady clock, so elapsed seconds do not jump when the wall clock is changed.
double secondsNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Passes the video's frames on and says on the main run loop when they end,
// which a file's source knows only when asked for the next frame.
class EndReportingSource final : public camera::FrameSource {
public:
    EndReportingSource(std::shared_ptr<camera::GStreamerSource> video, std::function<void()> ended)
        : m_video(std::move(video)), m_ended(std::move(ended))
    {
    }
    double frameRate() const override { return m_video->frameRate(); }
    std::optional<camera::VideoFrame> frame(std::size_t index) override
    {
        std::optional<camera::VideoFrame> frame = m_video->frame(index);
        // A missing frame is taken as the end. The callback is posted rather than called, so it
        // runs on the main loop after this read returns, and it is posted again on every further
        // empty read.
        if (!frame && m_ended) {
            platform::RunLoop::main()->post(m_ended);
        }
        return frame;
    }
    std::optional<std::string> stillJpeg(double time) override { return m_video->stillJpeg(time); }

private:
    std::shared_ptr<camera::GStreamerSource> m_video;
    std::function<void()> m_ended;
};

void waitForStill(capture::CameraView& view)
{
    // Pumps the Qt event loop in 10 ms slices so the still can complete while this waits; it gives
    // up after 500 slices, about 5 s, even if capture is still running.
    for (int i = 0; i < 500 && view.m_bIsCapturing; ++i) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

} // namespace

class VideoCaptureRun::HandsetShutter {
public:
    bool isKeyFrame(const camera::VideoFrame& frame)
    {
        // Reused across frames and resized to width times height, one byte per pixel.
        m_grey.resize(std::size_t(frame.width) * std::size_t(frame.height));
        tracker::frameToGray(frame.bgra.data(), m_grey.data(), frame.width, frame.height);
        // The frame's recorded attitude comes first; only when it gives no rotation does the
        // visual estimate from the image stand in.
        auto rotation = capture::cameraRotationFromAttitude(frame.attitude);
        if (capture::isNoRotation(rotation)) {
            rotation = m_attitude.update(frame.bgra.data(), frame.width, frame.height, frame.bytesPerRow);
        }
        // Only TS_OK_KEYFRAME counts; any other tracker result lets the frame pass without a
        // photo.
        return m_tracker.processFrame(frame.bgra.data(), m_grey.data(), frame.width, frame.height, rotation, false)
            == tracker::TS_OK_KEYFRAME;
    }

private:
    tracker::Tracker m_tracker;
    // Declared after m_tracker so the tracker already exists when its focal length seeds the
    // estimator.
    capture::VisualAttitude m_attitude{m_tracker.intrinsics().focal};
    std::vector<std::uint8_t> m_grey;
};

std::shared_ptr<camera::CaptureDevice> VideoCaptureRun::videoDevice(std::shared_ptr<camera::GStreamerSource> video,
                                                                    std::function<void()> ended)
{
    return std::make_shared<camera::CaptureDevice>("video", camera::MediaType::Video, camera::Position::Back,
                                                   std::make_shared<EndReportingSource>(std::move(video), std::move(ended)),
                                                   camera::CaptureDevice::Capabilities{});
}

VideoCaptureRun::VideoCaptureRun(capture::CameraView& view, std::shared_ptr<camera::GStreamerSource> video)
    : m_view(view), m_video(std::move(video))
{
    const camera::VideoFileInfo& info = m_video->info();
    // Duration times frame rate, rounded: 10 s at 29.97 fps gives 300; a duration of 0 gives 0.
    m_progress.expectedFrames = std::size_t(std::lround(info.duration * info.frameRate));
}

VideoCaptureRun::~VideoCaptureRun() { m_view.frameObserver = nullptr; }

void VideoCaptureRun::start(std::function<void(const Progress&)> onFrame)
{
    const bool tablet = m_view.isTablet();
    if (tablet) {
        m_view.switchValueChanged(true);
    } else {
        m_shutter = std::make_unique<HandsetShutter>();
    }
    m_startedAt = secondsNow();
    m_view.frameObserver = [this, tablet, onFrame = std::move(onFrame)](const camera::VideoFrame& frame) {
        ++m_progress.frames;
        if (tablet) {
            // A photo is recorded only when the screen's picture count exceeds those recorded,
            // pairing the latest picture number with this frame.
            if (int(m_photos.size()) < m_view.m_numberOfPictures) {
                m_photos.push_back({m_view.m_numberOfPictures - 1, frame.index});
            }
        } else if (m_shutter->isKeyFrame(frame)) {
            const std::size_t before = m_view.filePathArray.size();
            m_view.takeStillImage();
            // The still is the frame on show: the next frame waits for it.
            waitForStill(m_view);
            // Only a path list that grew counts, so a shutter press that saved nothing leaves no
            // entry.
            if (m_view.filePathArray.size() > before) {
                m_photos.push_back({m_view.m_numberOfPictures - 1, frame.index});
            }
        }
        m_progress.photos = m_view.m_numberOfPictures;
        m_progress.seconds = secondsNow() - m_startedAt;
        if (onFrame) {
            onFrame(m_progress);
        }
    };
    camera::CaptureSession* session = m_view.captureManager().session();
    // The pace is changed while the session is stopped, then it runs again at the new pace.
    session->stopRunning();
    session->setPace(camera::CaptureSession::Pace::AsFastAsTaken);
    session->startRunning();
}

void VideoCaptureRun::finish()
{
    camera::CaptureSession* session = m_view.captureManager().session();
    session->stopRunning();
    // Cleared right after stopping so no late frame changes the progress during the waits below.
    m_view.frameObserver = nullptr;
    session->setPace(camera::CaptureSession::Pace::RealTime);
    waitForStill(m_view);
    // Stills first, then the screen's remaining photos, so the final count includes every photo
    // taken.
    m_view.waitForPhotos();
    m_progress.photos = m_view.m_numberOfPictures;
    m_progress.seconds = secondsNow() - m_startedAt;
}

} // namespace tamblin::app
