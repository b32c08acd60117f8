/*
 * Plays a frame sequence folder through a camera capture session and reports what arrives. The
 * sequence is registered as a back-facing video device, AVCamCaptureManager builds the session,
 * and a VideoDataOutput prints each frame with its attitude. A StillWaiter delegate receives the
 * still result. Every callback is delivered through a ManualRunLoop that runCamera pumps itself,
 * so nothing is reported between calls to waitAndRun.
 */
#include "CameraCommand.h"

#include "capture/AVCamCaptureManager.h"
#include "platform/ManualRunLoop.h"
#include "platform/camera/FrameSources.h"

#include <future>

namespace tamblin::app {

namespace camera = platform::camera;

namespace {

// Turns the manager's still callbacks into a future. Success and failure each set the same promise
// with a printable message.
class StillWaiter : public capture::AVCamCaptureManagerDelegate {
public:
    std::promise<std::string> done;
    void captureStillImageFinished(const QImage& image) override
    {
        done.set_value("still written, " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
    }
    void captureStillImageFailedWithError(const camera::CameraError& error) override
    {
        done.set_value("still failed: " + error.message);
    }
};

} // namespace

int runCamera(const std::string& sequenceFolder, const std::string& stillPath, std::ostream& out)
{
    std::string error;
    const auto source = camera::SequenceSource::open(sequenceFolder, &error);
    if (!source) {
        out << "camera: " << error << "\n";
        return 1;
    }
    camera::DeviceRegistry devices;
    devices.connect(std::make_shared<camera::CaptureDevice>("sequence", camera::MediaType::Video, camera::Position::Back, source,
                                                            camera::CaptureDevice::Capabilities{}));
    // The loop first: the manager reports to it until the manager is gone.
    platform::ManualRunLoop loop;
    capture::AVCamCaptureManager manager(loop, devices);
    StillWaiter waiter;
    manager.setDelegate(&waiter);
    manager.setupSessionWithPreset(camera::kPreset1280x720, nullptr);
    camera::CaptureSession& session = *manager.session();
    session.addOutput(manager.stillImageOutput());
    auto video = std::make_shared<camera::VideoDataOutput>();
    std::size_t received = 0;
    // Runs on the loop, so received and out change only inside waitAndRun. The captured references
    // outlive the session because it is stopped before runCamera returns.
    video->setSampleBufferDelegate(
        [&out, &received](const camera::VideoFrame& frame, camera::CaptureConnection&) {
            ++received;
            out << "frame " << frame.index << "  t=" << frame.time << "s  " << frame.width << "x" << frame.height;
            if (frame.attitude) {
                out << "  yaw " << frame.attitude->yaw << " pitch " << frame.attitude->pitch << " roll " << frame.attitude->roll;
            } else {
                out << "  no attitude";
            }
            out << "\n";
        },
        &loop);
    session.addOutput(video);
    session.setPace(camera::CaptureSession::Pace::AsFastAsTaken);
    session.startRunning();
    // Pumps in slices of up to 5 s until every frame has been counted or waitAndRun answers false.
    while (received < source->frameCount() && loop.waitAndRun(std::chrono::seconds(5))) { }
    session.stopRunning();
    out << received << " of " << source->frameCount() << " frames received\n";
    if (!stillPath.empty()) {
        // Taken only after the frames have stopped. The wait below has no time limit and ends only
        // when the delegate sets the promise.
        manager.captureStillImageSaveResized(stillPath, 1.6);
        std::future<std::string> done = waiter.done.get_future();
        while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            loop.waitAndRun(std::chrono::seconds(1));
        }
        out << done.get() << " to " << stillPath << "\n";
    }
    // Success means every frame of the sequence arrived. The still's outcome does not affect the
    // exit code.
    return received == source->frameCount() ? 0 : 1;
}

} // namespace tamblin::app
