/*
 * Imports a video by filming it through the capture screen. importVideo opens the file as a
 * source, swaps the connected video devices for one that plays it, opens the camera view, and runs
 * a VideoCaptureRun inside a local event loop behind a progress dialog. The loop ends when the
 * video's end callback fires or when Stop is pressed. The run is then finished, the cameras are
 * put back, any decode failure is reported, and the review opens when photos were taken.
 */
#include "app/desktop/VideoImport.h"

#include "app/VideoCaptureRun.h"
#include "browser/ChildScreens.h"
#include "browser/MainTamblinView.h"
#include "capture/CameraView.h"
#include "platform/Alerts.h"
#include "platform/camera/CaptureDevice.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>

namespace tamblin::app {

namespace camera = platform::camera;

namespace {

void alert(const std::string& title, const std::string& message)
{
    // Without a shared alerts object the message is dropped.
    if (platform::Alerts* alerts = platform::Alerts::shared()) {
        alerts->show(platform::Alert{title, message, {"OK"}, 0});
    }
}

// Outlives the import: the video's source may report its end late.
struct ImportState {
    // Set only while the loop below runs and null otherwise, so an end reported late does nothing.
    QEventLoop* loop = nullptr;
};

} // namespace

bool looksLikeVideo(const QString& path)
{
    // The suffix is lowered first, so "Clip.MOV" counts; a name with no extension never does.
    static const QStringList extensions{"mp4", "m4v", "mov", "mkv", "webm", "avi", "3gp"};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

void importVideo(browser::MainTamblinView& controller, QWidget& window, const QString& path)
{
    std::string error;
    const std::shared_ptr<camera::GStreamerSource> video = camera::GStreamerSource::openFile(path.toStdString(), &error);
    if (!video) {
        alert("Video Not Imported", error);
        return;
    }
    // The video films in place of the cameras for the length of the import.
    camera::DeviceRegistry& devices = camera::DeviceRegistry::shared();
    const std::vector<std::shared_ptr<camera::CaptureDevice>> cameras = devices.devicesWithMediaType(camera::MediaType::Video);
    for (const auto& device : cameras) {
        // The removed devices stay in cameras so that restoreCameras can connect them again.
        devices.disconnect(device);
    }
    auto state = std::make_shared<ImportState>();
    // The end callback holds the shared state rather than the loop, so it stays valid even if it
    // runs after importVideo has returned.
    const std::shared_ptr<camera::CaptureDevice> device = VideoCaptureRun::videoDevice(video, [state] {
        if (state->loop != nullptr) {
            state->loop->quit();
        }
    });
    devices.connect(device);
    // Captures by reference, so it may only be called before this function returns.
    const auto restoreCameras = [&] {
        devices.disconnect(device);
        for (const auto& camera : cameras) {
            devices.connect(camera);
        }
    };
    if (controller.captureScreen() == nullptr || !controller.captureScreen()->isOpen()) {
        controller.GoToCameraView();
        if (dynamic_cast<capture::CameraView*>(controller.visibleChildScreen()) == nullptr) {
            // The first capture opens on the tutorial for filming by hand;
            // a video needs no tutorial, so the import goes on to the camera.
            controller.TutorialToCaptureView();
        }
    }
    // Whichever way the screen was opened, it must be the camera view; anything else aborts after
    // the cameras are put back.
    auto* view = dynamic_cast<capture::CameraView*>(controller.visibleChildScreen());
    if (view == nullptr) {
        restoreCameras();
        alert("Video Not Imported", path.toStdString() + ": the capture screen did not open");
        return;
    }

    const QString name = QFileInfo(path).fileName();
    VideoCaptureRun run(*view, video);
    QProgressDialog dialog(QStringLiteral("Importing %1").arg(name), QStringLiteral("Stop"), 0,
                           int(std::max<std::size_t>(run.progress().expectedFrames, 1)), &window);
    dialog.setWindowTitle(QStringLiteral("Import Video"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(0);
    // With auto close and auto reset off, reaching the maximum neither closes nor rewinds the
    // dialog while frames keep coming.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QEventLoop loop;
    state->loop = &loop;
    QObject::connect(&dialog, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
    run.start([&dialog, &name](const VideoCaptureRun::Progress& now) {
        // A video with more frames than expected makes the maximum grow.
        if (int(now.frames) > dialog.maximum()) {
            dialog.setMaximum(int(now.frames));
        }
        dialog.setValue(int(now.frames));
        dialog.setLabelText(QStringLiteral("Importing %1\n%2 frames, %3 photos, %4 frames per second")
                                .arg(name)
                                .arg(now.frames)
                                .arg(now.photos)
                                .arg(now.seconds > 0 ? double(now.frames) / now.seconds : 0.0, 0, 'f', 0));
    });
    dialog.show();
    // Blocks here, handling events, until the video's end or Stop quits the loop.
    loop.exec();
    // Cleared before finishing so that an end reported late cannot reach the loop once it is gone.
    state->loop = nullptr;
    run.finish();
    dialog.close();
    restoreCameras();

    const std::string failure = video->failure();
    if (!failure.empty()) {
        alert("Video Import Stopped",
              path.toStdString() + ": " + failure + " after frame " + std::to_string(run.progress().frames) + "; the "
                  + std::to_string(run.progress().photos) + " photos taken are kept");
    }
    // The review opens only when at least one photo was taken.
    if (view->m_numberOfPictures > 0) {
        view->Finish();
    }
}

} // namespace tamblin::app
