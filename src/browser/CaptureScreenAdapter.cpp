/*
 * Supplies the browser's capture screen: an adapter that builds the camera view, connects a camera
 * for it, and shows a panel offering a recorded sequence or a video when nothing films. The camera
 * comes from the TAMBLIN_CAMERA variable, else from the remembered setting if that camera is still
 * listed, else from the first listed camera; chooseCamera stores a new choice and switches an open
 * screen over to it. Registry observers and posted callbacks check a shared alive flag, so they do
 * nothing once the adapter is gone. The second part registers catalogue entries that open the
 * screen in set states, with photos taken from a synthetic orbit.
 */
#include "browser/CaptureScreenAdapter.h"

#include "browser/MainTamblinView.h"
#include "browser/NoCameraPanel.h"
#include "browser/ScreenCatalogue.h"
#include "capture/CameraView.h"
#include "capture/CaptureRegistration.h"
#include "capture/SyntheticCameraSource.h"
#include "platform/Alerts.h"
#include "platform/Failure.h"
#include "platform/Paths.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/camera/CaptureDevice.h"
#include "platform/camera/FrameSources.h"
#include "platform/camera/GStreamerCameras.h"
#include "platform/camera/GStreamerSource.h"
#include "storage/CoreObj.h"
#include "synth/SequenceOptions.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tamblin::browser {

namespace camera = platform::camera;

namespace {

// A function-local static, so the action given to setImportVideoAction outlives every adapter; it
// stays empty until it is set.
std::function<void()>& importVideoAction()
{
    static std::function<void()> action;
    return action;
}

std::optional<std::string> cameraFromEnvironment()
{
    const char* value = std::getenv("TAMBLIN_CAMERA");
    // An unset or empty variable counts as absent.
    return value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
}

// An orbit around an object: something to track on a machine without a
// camera, chosen from the Device menu.
std::shared_ptr<camera::CaptureDevice> syntheticOrbitDevice()
{
    synth::SequenceOptions orbit;
    // 900 frames over 360 degrees make 0.4 degree per frame.
    orbit.frames = 900;
    orbit.degrees = 360;
    return std::make_shared<camera::CaptureDevice>("synthetic", camera::MediaType::Video, camera::Position::Back,
                                                   std::make_shared<capture::SyntheticCameraSource>(orbit),
                                                   camera::CaptureDevice::Capabilities{});
}

// "test-pattern" or "test-pattern:N" (stops after N frames).
std::shared_ptr<camera::GStreamerSource> openTestPattern(const std::string& id, std::string* error)
{
    camera::GStreamerSource::TestPattern pattern;
    const std::size_t colon = id.find(':');
    if (colon != std::string::npos) {
        // The number after the colon becomes the frame limit, never below 1: "test-pattern:50"
        // stops after 50 frames, while "test-pattern:0" or "test-pattern:x" stop after 1.
        pattern.failAfterFrames = std::max(1, std::atoi(id.c_str() + colon + 1));
    }
    return camera::GStreamerSource::openTestPattern(pattern, error);
}

// True when any video device is connected, whoever connected it.
bool anyCameraConnected() { return !camera::DeviceRegistry::shared().devicesWithMediaType(camera::MediaType::Video).empty(); }

class CaptureScreenAdapter final : public CaptureScreen, public capture::CameraViewDelegate {
public:
    explicit CaptureScreenAdapter(MainTamblinView& controller) : m_controller(controller) { }
    // close removes the observers and disconnects the camera before the alive flag goes away with
    // the adapter.
    ~CaptureScreenAdapter() override { close(); }

    QWidget* open(QWidget* parent) override
    {
        // Opening again first tears down any earlier view and camera.
        close();
        // Connected before the view exists; connectCamera leaves the registry alone when a
        // sequence or a video already films.
        connectCamera();
        capture::CameraView::Environment environment;
        environment.runLoop = platform::RunLoop::main();
        environment.devices = &camera::DeviceRegistry::shared();
        environment.store = &m_controller.coreObj();
        environment.documents = platform::paths::documents();
        environment.tablet = m_controller.isTablet();
        // The view reads the orientation through this lambda, so rotations stored later in
        // m_orientation reach it.
        environment.statusBarOrientation = [this] { return m_orientation; };
        m_orientation = m_controller.services().orientation;
        m_view = new capture::CameraView(m_controller.isTablet() ? "CameraView" : "CameraView-IPhone", environment, parent);
        m_view->setDelegate(this);
        m_view->setGeometry(parent->rect());
        m_view->Init();
        m_view->show();
        m_view->viewDidAppear();
        // The panel follows the cameras: a sequence or a video connected from
        // it (or a camera plugged in) takes its place.
        for (const bool connected : {true, false}) {
            // One observer for connections and one for disconnections; their ids are kept so that
            // close can remove them.
            m_observers.push_back(camera::DeviceRegistry::shared().addObserver(
                connected, [alive = std::weak_ptr<bool>(m_alive), this](const auto&) {
                    // The panel update is posted to the main run loop instead of running inside
                    // the observer, and it is skipped once the adapter's alive flag has expired.
                    platform::RunLoop::main()->post([alive, this] {
                        if (alive.lock()) {
                            showNoCameraPanel();
                        }
                    });
                }));
        }
        // Sets the panel for the state at opening, before any device changes.
        showNoCameraPanel();
        return m_view;
    }

    void close() override
    {
        for (const std::uint64_t observer : m_observers) {
            camera::DeviceRegistry::shared().removeObserver(observer);
        }
        m_observers.clear();
        // Leaving the screen turns the camera off.
        disconnectCamera();
        if (!m_view) {
            return;
        }
        capture::CameraView* view = m_view;
        // m_view is nulled before the view is told anything, so isOpen already answers false
        // during the teardown.
        m_view = nullptr;
        view->viewWillDisappear();
        view->setDelegate(nullptr);
        view->hide();
        // Leaving is asked for from inside the screen's own handlers.
        view->deleteLater();
    }

    bool isOpen() const override { return m_view != nullptr; }

    void willRotateToInterfaceOrientation(int orientation) override
    {
        // Stored for the view's orientation lambda; when no view is open, nothing else happens.
        m_orientation = orientation;
        if (m_view) {
            m_view->willRotateToInterfaceOrientation(orientation);
            // Both rotation calls run one after the other, with no step between them.
            m_view->didRotateFromInterfaceOrientation();
        }
    }

    void deleteFolder(const std::string& projectName, bool redraw) override { m_controller.deleteFolder(projectName, redraw); }
    void CameraToGallery() override { m_controller.CameraToGallery(); }
    bool CreateLocalPhotoscene(const std::string& projectName, bool fromMail) override
    {
        if (Workflow* workflow = m_controller.workflow()) {
            workflow->CreateLocalPhotoscene(projectName, fromMail);
            return true;
        }
        // Without the workflow the capture is still registered, to be
        // submitted once it is there.
        capture::registerCapturedProject(m_controller.coreObj(), projectName, fromMail);
        // Refreshes the project list so that the newly registered project appears in it.
        m_controller.UpdateProjectList();
        return true;
    }

    capture::CameraView* view() const { return m_view; }

    // Films the camera now chosen in place of the one filming.
    void switchCamera()
    {
        if (!m_view) {
            return;
        }
        // Only the device this screen connected (m_camera) is removed. A device connected by
        // others, such as a video being imported, keeps filming, and connectCamera then adds
        // nothing.
        disconnectCamera();
        connectCamera();
        showNoCameraPanel();
    }

private:
    // The chosen camera, unless something films already (a sequence the
    // journey plays, a video being imported).
    void connectCamera()
    {
        camera::DeviceRegistry& devices = camera::DeviceRegistry::shared();
        if (anyCameraConnected()) {
            return;
        }
        const std::string chosen = chosenCamera();
        // Cleared so that an earlier problem does not stay on the panel once a camera opens.
        m_cameraProblem.clear();
        if (chosen == kSyntheticCamera) {
            m_camera = syntheticOrbitDevice();
            devices.connect(m_camera);
            return;
        }
        // Empty means that nothing was forced or remembered and listCameras found no camera.
        if (chosen.empty() || chosen == kNoCamera) {
            m_cameraProblem = "No camera found.";
            return;
        }
        std::string error;
        // An id that begins with the test-pattern prefix opens a generated pattern; any other id
        // is opened as a camera's device path.
        auto source = chosen.rfind(kTestPatternCamera, 0) == 0 ? openTestPattern(chosen, &error)
                                                               : camera::GStreamerSource::openCamera(chosen, &error);
        if (!source) {
            m_cameraProblem = "The camera could not be opened: " + error;
            return;
        }
        auto device = std::make_shared<camera::CaptureDevice>(
            "camera:" + chosen, camera::MediaType::Video, camera::Position::Back, source, camera::CaptureDevice::Capabilities{});
        // The device owns the source: the handler holds it weakly.
        source->setFailureHandler([alive = std::weak_ptr<bool>(m_alive), this,
                                   weakDevice = std::weak_ptr<camera::CaptureDevice>(device)](const std::string& reason) {
            // The handling is posted to the main run loop and dropped if the adapter or the device
            // is gone by the time it runs.
            platform::RunLoop::main()->post([alive, this, weakDevice, reason] {
                const std::shared_ptr<camera::CaptureDevice> failed = weakDevice.lock();
                if (alive.lock() && failed) {
                    cameraFailed(failed, reason);
                }
            });
        });
        m_camera = device;
        devices.connect(device);
    }

    void disconnectCamera()
    {
        if (!m_camera) {
            return;
        }
        // m_camera is emptied first, so later failure reports from this device no longer match it
        // in cameraFailed.
        const std::shared_ptr<camera::CaptureDevice> device = std::move(m_camera);
        camera::DeviceRegistry::shared().disconnect(device);
        // Only a GStreamer source is stopped here; synthetic and sequence sources are simply
        // disconnected.
        if (auto live = std::dynamic_pointer_cast<camera::GStreamerSource>(device->source())) {
            live->stop();
        }
    }

    // Unplugged or taken by another program: the capture manager's error
    // alert; the photos written so far stay where they are.
    void cameraFailed(const std::shared_ptr<camera::CaptureDevice>& device, const std::string& reason)
    {
        // A failure of a device that this screen no longer holds, after a switch or a close, is
        // ignored.
        if (device != m_camera) {
            return;
        }
        disconnectCamera();
        m_cameraProblem = "The camera stopped: " + reason;
        if (m_view) {
            // The view gets the failure as its capture manager's error, carrying the same message
            // the panel shows.
            m_view->captureManagerDidFailWithError(m_view->captureManager(), camera::CameraError{-11819, m_cameraProblem});
        }
        showNoCameraPanel();
    }

    void showNoCameraPanel()
    {
        if (!m_view) {
            return;
        }
        if (anyCameraConnected()) {
            // With any video device connected, the panel is deleted; the QPointer then reads null,
            // so the next call builds a new one.
            delete m_panel;
            return;
        }
        if (!m_panel) {
            // Built once and reused. Its buttons play a sequence or run the import-video action,
            // and that action runs only if one has been set.
            m_panel = makeNoCameraPanel(
                *m_view, [this] { playSequence(); },
                [] {
                    if (importVideoAction()) {
                        importVideoAction()();
                    }
                });
        }
        // The panel's label shows the recorded problem, or "No camera found." when there is none,
        // with the alternatives below it.
        m_panel->findChild<QLabel*>()->setText(
            QString::fromStdString((m_cameraProblem.empty() ? std::string("No camera found.") : m_cameraProblem)
                                   + "\nFilm a recorded capture sequence or a video instead."));
        m_panel->adjustSize();
        // Centred across and placed a third of the way down: in a 900 by 600 view, a 300 by 150
        // panel sits at (300, 150).
        m_panel->move((m_view->width() - m_panel->width()) / 2, (m_view->height() - m_panel->height()) / 3);
        m_panel->show();
        m_panel->raise();
    }

    void playSequence()
    {
        const QString folder = QFileDialog::getExistingDirectory(m_view, QStringLiteral("Play a Recorded Capture Sequence"));
        // Cancelling the folder dialog leaves everything as it was.
        if (folder.isEmpty()) {
            return;
        }
        std::string error;
        auto source = camera::SequenceSource::open(folder.toStdString(), &error);
        if (!source) {
            if (platform::Alerts* alerts = platform::Alerts::shared()) {
                alerts->show(platform::Alert{"Sequence Not Played", error, {"OK"}, 0});
            }
            return;
        }
        // Kept as m_camera so that leaving the screen or switching cameras disconnects it; its
        // connection makes the observers hide the panel.
        m_camera = std::make_shared<camera::CaptureDevice>("sequence", camera::MediaType::Video, camera::Position::Back, source,
                                                           camera::CaptureDevice::Capabilities{});
        camera::DeviceRegistry::shared().connect(m_camera);
    }

    MainTamblinView& m_controller;
    QPointer<capture::CameraView> m_view;
    QPointer<QWidget> m_panel;
    int m_orientation = 3;
    std::shared_ptr<camera::CaptureDevice> m_camera; // the one this screen connected
    std::string m_cameraProblem;
    std::vector<std::uint64_t> m_observers;
    // Its weak copies tell posted callbacks whether the adapter still exists; the flag goes away
    // with the adapter.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

std::unique_ptr<CaptureScreen> makeCaptureScreen(MainTamblinView& controller)
{
    return std::make_unique<CaptureScreenAdapter>(controller);
}

std::vector<CameraChoice> cameraChoices()
{
    std::vector<CameraChoice> choices;
    for (const camera::CameraDescription& found : camera::listCameras()) {
        // Each camera is offered by its device path, labelled with its name and path; the
        // synthetic orbit always comes last.
        choices.push_back({found.devicePath, found.name + " (" + found.devicePath + ")"});
    }
    choices.push_back({kSyntheticCamera, "Synthetic Orbit (demonstration)"});
    return choices;
}

std::string chosenCamera()
{
    // The environment variable wins over any remembered choice and is not checked against the
    // listed cameras.
    if (const std::optional<std::string> forced = cameraFromEnvironment()) {
        return *forced;
    }
    const std::optional<std::string> remembered = platform::UserDefaults::standard().string(kCaptureCameraSetting);
    const std::vector<camera::CameraDescription> cameras = camera::listCameras();
    // A remembered camera is used only if it is the synthetic one or is still among the listed
    // devices; otherwise the first listed camera is used, or empty when there is none.
    if (remembered && (*remembered == kSyntheticCamera || std::any_of(cameras.begin(), cameras.end(), [&](const auto& c) {
            return c.devicePath == *remembered;
        }))) {
        return *remembered;
    }
    return cameras.empty() ? std::string() : cameras.front().devicePath;
}

void chooseCamera(MainTamblinView& controller, const std::string& id)
{
    platform::UserDefaults::standard().setString(kCaptureCameraSetting, id);
    // Synchronized at once so that the choice is stored before the screen switches.
    platform::UserDefaults::standard().synchronize();
    // The cast succeeds only for the adapter made in this file; any other capture screen just
    // keeps the setting for its next opening.
    if (auto* adapter = dynamic_cast<CaptureScreenAdapter*>(controller.captureScreen())) {
        adapter->switchCamera();
    }
}

void setImportVideoAction(std::function<void()> action) { importVideoAction() = std::move(action); }

} // namespace tamblin::browser

namespace tamblin::browser {
namespace {

// Opens the capture screen with a few photos of the synthetic orbit, taken
// as a session takes them: by the tracker on a tablet (its corners then
// show), by the shutter on a phone. The camera is stopped so that nothing
// moves while the screen is grabbed.
capture::CameraView* openWithPhotos(MainTamblinView& controller, int photos, std::string* error)
{
    // Marked as not the first capture so that the screen opens straight on the camera, not on the
    // first-capture tutorial.
    controller.coreObj().setFirstCapture(false);
    // The screenshots show the screen over the synthetic orbit, whatever
    // camera the machine has.
    if (!anyCameraConnected()) {
        // Connected outside any adapter's m_camera, so connectCamera in open sees a device and
        // adds none of its own.
        camera::DeviceRegistry::shared().connect(syntheticOrbitDevice());
    }
    controller.GoToCameraView();
    auto* view = dynamic_cast<capture::CameraView*>(controller.visibleChildScreen());
    if (view == nullptr) {
        platform::fail(error, "the capture screen did not open");
        return nullptr;
    }
    // The session is stopped so that no live frames arrive; photos come only from the frames fed
    // below.
    view->captureManager().session()->stopRunning();
    const auto pause = [](int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    synth::SequenceOptions orbit;
    // Twelve orbit frames per photo at 1.5 degrees each: 3 photos give 36 frames over 54 degrees,
    // and zero or fewer photos count as one.
    orbit.frames = 12 * std::max(photos, 1);
    orbit.degrees = 1.5 * orbit.frames;
    capture::SyntheticCameraSource source(orbit);
    if (view->isTablet()) {
        // On a tablet, frames go to the tracker until it has taken the wanted count or the orbit
        // runs out.
        for (std::size_t i = 0; i < std::size_t(orbit.frames) && view->m_numberOfPictures < photos; ++i) {
            if (const std::optional<camera::VideoFrame> frame = source.frame(i)) {
                view->captureOutputDidOutputSampleBuffer(*frame);
            }
        }
    } else {
        for (int i = 0; i < photos; ++i) {
            // On a phone, each photo uses every twelfth frame: photo 2 shows frame 24 and then
            // presses the shutter.
            if (const std::optional<camera::VideoFrame> frame = source.frame(std::size_t(12) * std::size_t(i))) {
                view->showPreviewFrame(*frame);
                view->takeStillImage();
                // Waits in 20 ms steps, at most 250 of them (5 seconds), while a capture is in
                // progress.
                for (int wait = 0; wait < 250 && view->m_bIsCapturing; ++wait) {
                    pause(20);
                }
            }
        }
        pause(500); // the shutter's flash of the last photo fades
    }
    // Waits for photos still being written before they are counted.
    view->waitForPhotos();
    // Fewer photos than asked for is a failure, as when the tracker took too few from the orbit.
    if (view->m_numberOfPictures < photos) {
        platform::fail(error,
                       "the orbit gave " + std::to_string(view->m_numberOfPictures) + " photos, not " + std::to_string(photos));
        return nullptr;
    }
    return view;
}

} // namespace

void registerCaptureScreens(ScreenCatalogue& catalogue)
{
    catalogue.add(
        {"capture", "the capture screen with three photos in its strip (on a tablet taken by the tracker)",
         [](MainTamblinView& controller, std::string* error) { return openWithPhotos(controller, 3, error) != nullptr; }});
    catalogue.add(
        {"capture-review", "the review of a capture of four photos", [](MainTamblinView& controller, std::string* error) {
             capture::CameraView* view = openWithPhotos(controller, 4, error);
             if (view != nullptr) {
                 // Finish opens the review over the four photos.
                 view->Finish();
             }
             return view != nullptr;
         }});
    catalogue.add(
        {"capture-no-camera", "the capture screen when no camera films", [](MainTamblinView& controller, std::string* error) {
             controller.coreObj().setFirstCapture(false);
             // Forces the no-camera id through the variable that cameraFromEnvironment reads, so
             // connectCamera records "No camera found."; the variable stays set for the rest of
             // the process.
             setenv("TAMBLIN_CAMERA", kNoCamera, 1);
             controller.GoToCameraView();
             if (dynamic_cast<capture::CameraView*>(controller.visibleChildScreen()) == nullptr) {
                 return platform::fail(error, "the capture screen did not open");
             }
             return true;
         }});
    catalogue.add({"capture-popup", "the back button's popup (tablet)", [](MainTamblinView& controller, std::string* error) {
                       if (!controller.isTablet()) {
                           // Only tablets have the popup, so on a handset this entry reports
                           // failure.
                           return platform::fail(error, "handsets leave the capture through an action sheet, not the popup");
                       }
                       capture::CameraView* view = openWithPhotos(controller, 1, error);
                       if (view != nullptr) {
                           // GoBack with a photo in the strip brings up the back button's popup
                           // for the screenshot.
                           view->GoBack();
                       }
                       return view != nullptr;
                   }});
}

} // namespace tamblin::browser
