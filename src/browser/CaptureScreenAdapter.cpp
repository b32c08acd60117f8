#include "browser/CaptureScreenAdapter.h"

#include "browser/MainTamblinView.h"
#include "browser/ScreenCatalogue.h"
#include "capture/CameraView.h"
#include "capture/CaptureRegistration.h"
#include "capture/SyntheticCameraSource.h"
#include "platform/Failure.h"
#include "platform/Paths.h"
#include "platform/RunLoop.h"
#include "platform/camera/CaptureDevice.h"
#include "storage/CoreObj.h"
#include "synth/SequenceOptions.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace tamblin::browser {

namespace camera = platform::camera;

namespace {

// The machine's back camera; a desktop without one films a synthetic scene,
// an orbit around an object, so that the capture screen has something to
// track.
camera::DeviceRegistry& cameraDevices()
{
    camera::DeviceRegistry& devices = camera::DeviceRegistry::shared();
    if (devices.devicesWithMediaType(camera::MediaType::Video).empty()) {
        synth::SequenceOptions orbit;
        orbit.frames = 900;
        orbit.degrees = 360;
        devices.connect(std::make_shared<camera::CaptureDevice>("synthetic", camera::MediaType::Video, camera::Position::Back,
                                                                std::make_shared<capture::SyntheticCameraSource>(orbit),
                                                                camera::CaptureDevice::Capabilities{}));
    }
    return devices;
}

class CaptureScreenAdapter final : public CaptureScreen, public capture::CameraViewDelegate {
public:
    explicit CaptureScreenAdapter(MainTamblinView& controller) : m_controller(controller) { }
    ~CaptureScreenAdapter() override { close(); }

    QWidget* open(QWidget* parent) override
    {
        close();
        capture::CameraView::Environment environment;
        environment.runLoop = platform::RunLoop::main();
        environment.devices = &cameraDevices();
        environment.store = &m_controller.coreObj();
        environment.documents = platform::paths::documents();
        environment.tablet = m_controller.isTablet();
        environment.statusBarOrientation = [this] { return m_orientation; };
        m_orientation = m_controller.services().orientation;
        m_view = new capture::CameraView(m_controller.isTablet() ? "CameraView" : "CameraView-IPhone", environment, parent);
        m_view->setDelegate(this);
        m_view->setGeometry(parent->rect());
        m_view->Init();
        m_view->show();
        m_view->viewDidAppear();
        return m_view;
    }

    void close() override
    {
        if (!m_view) {
            return;
        }
        capture::CameraView* view = m_view;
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
        m_orientation = orientation;
        if (m_view) {
            m_view->willRotateToInterfaceOrientation(orientation);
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
        m_controller.UpdateProjectList();
        return true;
    }

    capture::CameraView* view() const { return m_view; }

private:
    MainTamblinView& m_controller;
    QPointer<capture::CameraView> m_view;
    int m_orientation = 3;
};

} // namespace

std::unique_ptr<CaptureScreen> makeCaptureScreen(MainTamblinView& controller)
{
    return std::make_unique<CaptureScreenAdapter>(controller);
}

} // namespace tamblin::browser

namespace tamblin::browser {
namespace {

// Opens the capture screen with a few photos of the synthetic orbit, taken
// as a session takes them: by the tracker on a tablet (its corners then
// show), by the shutter on a phone. The camera is stopped so that nothing
// moves while the screen is grabbed.
capture::CameraView* openWithPhotos(MainTamblinView& controller, int photos, std::string* error)
{
    controller.coreObj().setFirstCapture(false);
    controller.GoToCameraView();
    auto* view = dynamic_cast<capture::CameraView*>(controller.visibleChildScreen());
    if (view == nullptr) {
        platform::fail(error, "the capture screen did not open");
        return nullptr;
    }
    view->captureManager().session()->stopRunning();
    const auto pause = [](int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    synth::SequenceOptions orbit;
    orbit.frames = 12 * std::max(photos, 1);
    orbit.degrees = 1.5 * orbit.frames;
    capture::SyntheticCameraSource source(orbit);
    if (view->isTablet()) {
        for (std::size_t i = 0; i < std::size_t(orbit.frames) && view->m_numberOfPictures < photos; ++i) {
            if (const std::optional<camera::VideoFrame> frame = source.frame(i)) {
                view->captureOutputDidOutputSampleBuffer(*frame);
            }
        }
    } else {
        for (int i = 0; i < photos; ++i) {
            if (const std::optional<camera::VideoFrame> frame = source.frame(std::size_t(12) * std::size_t(i))) {
                view->showPreviewFrame(*frame);
                view->takeStillImage();
                for (int wait = 0; wait < 250 && view->m_bIsCapturing; ++wait) {
                    pause(20);
                }
            }
        }
        pause(500); // the shutter's flash of the last photo fades
    }
    view->waitForPhotos();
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
                 view->Finish();
             }
             return view != nullptr;
         }});
    catalogue.add({"capture-popup", "the back button's popup (tablet)", [](MainTamblinView& controller, std::string* error) {
                       if (!controller.isTablet()) {
                           return platform::fail(error, "handsets leave the capture through an action sheet, not the popup");
                       }
                       capture::CameraView* view = openWithPhotos(controller, 1, error);
                       if (view != nullptr) {
                           view->GoBack();
                       }
                       return view != nullptr;
                   }});
}

} // namespace tamblin::browser
