/*
 * Runs a headless capture from a video file. It creates the project, opens the file as a camera
 * source, builds the capture screen against that source, and lets a VideoCaptureRun feed it frames
 * while a nested event loop turns. The loop ends when the video device reports the end of the
 * file. The run is then finished, its photos are collected, and finishCommandLineCapture completes
 * the project. AlertsInUse sends shared alerts to the output for the run's lifetime, and
 * ProgressLine draws a throttled bar on standard error.
 */
#include "VideoCaptureCommand.h"

#include "CaptureRun.h"
#include "app/VideoCaptureRun.h"
#include "app/desktop/TerminalAlerts.h"
#include "capture/CameraView.h"
#include "platform/Alerts.h"
#include "platform/Device.h"
#include "platform/Paths.h"
#include "platform/RunLoop.h"
#include "platform/camera/GStreamerSource.h"
#include "storage/CoreObj.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace tamblin::app {

namespace camera = platform::camera;

namespace {

// The process's alerts for as long as it lives.
class AlertsInUse {
public:
    explicit AlertsInUse(platform::Alerts& alerts) : m_previous(platform::Alerts::shared())
    {
        platform::Alerts::setShared(&alerts);
    }
    ~AlertsInUse() { platform::Alerts::setShared(m_previous); }
    AlertsInUse(const AlertsInUse&) = delete;
    AlertsInUse& operator=(const AlertsInUse&) = delete;

private:
    platform::Alerts* m_previous;
};

// "[#########.........]  812/1800 frames  14 photos  96 fps" redrawn in
// place on a terminal; nothing when the output is not one.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t expectedFrames) : m_expected(expectedFrames), m_terminal(isatty(STDERR_FILENO) != 0)
    {
        m_clock.start();
    }
    void update(std::size_t frames, int photos, bool force = false)
    {
        // Redraws at most every 200 ms unless forced. m_drawnAt starts at -1000, so the first call
        // always draws.
        if (!m_terminal || (!force && m_clock.elapsed() - m_drawnAt < 200)) {
            return;
        }
        m_drawnAt = m_clock.elapsed();
        const double seconds = std::max(1e-3, double(m_clock.elapsed()) / 1000);
        // The total grows with the frames, so a video longer than expected never overfills the
        // bar. With 900 of 1800 frames, 30 * 900 / 1800 gives 15 '#' followed by 15 '.'.
        const std::size_t total = std::max(m_expected, frames);
        const int filled = total > 0 ? int(30 * frames / total) : 0;
        std::string bar(std::size_t(filled), '#');
        bar.resize(30, '.');
        std::fprintf(stderr, "\r[%s] %zu/%zu frames  %d photos  %.0f fps ", bar.c_str(), frames, total, photos,
                     double(frames) / seconds);
        std::fflush(stderr);
    }
    void finish(std::size_t frames, int photos)
    {
        update(frames, photos, true);
        if (m_terminal) {
            std::fputc('\n', stderr);
        }
    }
    double seconds() const { return double(m_clock.elapsed()) / 1000; }

private:
    std::size_t m_expected;
    bool m_terminal;
    QElapsedTimer m_clock;
    qint64 m_drawnAt = -1000;
};

} // namespace

int runVideoCapture(const CaptureRequest& request, std::ostream& out)
{
    // An explicit tablet choice in the request wins; otherwise the device decides. The choice also
    // picks the capture screen's name below.
    const bool tablet = request.tablet.value_or(platform::Device::shared().isTablet());
    std::string documents;
    if (!prepareNewProject(request.project, documents, out)) {
        return 1;
    }
    std::string error;
    const std::shared_ptr<camera::GStreamerSource> video = camera::GStreamerSource::openFile(request.video, &error);
    if (!video) {
        out << "capture: " << error << "\n";
        return 1;
    }
    const camera::VideoFileInfo& info = video->info();
    out << "video " << request.video << ": " << info.width << "x" << info.height << ", " << info.frameRate << " fps, "
        << info.duration << " s" << (info.codec.empty() ? "" : ", " + info.codec) << "\n";

    QEventLoop loop;
    camera::DeviceRegistry devices;
    // The video device quits the loop below when the file runs out or breaks off, which is what
    // lets loop.exec() return.
    devices.connect(VideoCaptureRun::videoDevice(video, [&loop] { loop.quit(); }));
    // The image limit's alerts are lines of the run's output.
    TerminalAlerts alerts(out);
    // Constructed after the terminal alerts, so it is destroyed before them and restores the
    // previous shared alerts while these still exist.
    const AlertsInUse alertsInUse(alerts);
    storage::CoreObj& store = storage::CoreObj::sharedCoreObj();
    CommandLineCaptureOwner owner(store, documents);
    capture::CameraView view(tablet ? "CameraView" : "CameraView-IPhone",
                             commandLineCaptureEnvironment(devices, store, documents, tablet, request.project));
    view.setDelegate(&owner);
    view.Init();
    view.viewDidAppear();

    VideoCaptureRun run(view, video);
    ProgressLine progress(run.progress().expectedFrames);
    run.start([&progress](const VideoCaptureRun::Progress& now) { progress.update(now.frames, now.photos); });
    loop.exec();
    run.finish();
    const std::size_t frames = run.progress().frames;
    progress.finish(frames, run.progress().photos);

    std::vector<CapturedPhoto> photos;
    for (const VideoCaptureRun::Photo& photo : run.photos()) {
        photos.push_back({photo.number, photo.frame});
    }
    const double seconds = progress.seconds();
    char summary[160];
    // For example, 1800 frames over 20 s of a 60 s video print 90 fps and 3.0x real time. Seconds
    // are floored at a millisecond, so nothing divides by zero.
    std::snprintf(summary, sizeof summary, "%zu frames in %.1f s (%.0f fps, %.1fx real time)\n", frames, seconds,
                  double(frames) / std::max(seconds, 1e-3), info.duration / std::max(seconds, 1e-3));
    out << summary;
    // A non-empty failure means decoding stopped early. The capture still finishes with the photos
    // already taken, so this is reported but does not change the exit status.
    const std::string failure = video->failure();
    if (!failure.empty()) {
        out << "capture: " << request.video << ": " << failure << " after frame " << frames
            << "; finishing with the photos taken\n";
    }
    return finishCommandLineCapture(view, owner, photos, out);
}

} // namespace tamblin::app
