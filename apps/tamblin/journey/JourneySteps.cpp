// The steps of the main job, each through the operations a tap calls.
#include "JourneyDriver.h"

#include "../SubmitCommand.h"

#include "Engine/view/OglView.h"
#include "Engine/view/OglViewController.h"
#include "app/ApplicationServices.h"
#include "app/Tamblin_IPadAppDelegate.h"
#include "app/desktop/MainWindow.h"
#include "app/desktop/PushRelayClient.h"
#include "browser/MainTamblinView.h"
#include "browser/ThumbImageView.h"
#include "capture/CameraView.h"
#include "capture/CaptureReviewCntrl.h"
#include "gallery/kxMarketplace.h"
#include "platform/UserDefaults.h"
#include "platform/camera/CaptureDevice.h"
#include "platform/camera/CaptureSession.h"
#include "platform/camera/FrameSources.h"
#include "storage/CoreObj.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tamblin::app {

namespace camera = platform::camera;

namespace {

// Returns the controller's visible child screen only when it is a CameraView. Any other screen, or
// none, gives null, which the steps read as the capture screen not being open.
capture::CameraView* cameraView(browser::MainTamblinView& controller)
{
    return dynamic_cast<capture::CameraView*>(controller.visibleChildScreen());
}

} // namespace

// Builds the window and the app delegate and runs the delegate's launch callbacks. It then waits
// up to 30000 for the controller's launch flag. The summary carries the sample count and the clock
// read after the first event pass.
bool JourneyDriver::startUp(std::string& summary)
{
    AppServices services = processAppServices();
    // Push notifications come from the stand-in relay, as in the window.
    services.registerForRemoteNotifications = [this] { m_push = startPushRelayClient(*m_delegate); };
    // Only about and back reach the controller; open, turn and analytics do nothing during the
    // journey.
    MainWindow::Actions actions;
    actions.open = [](const QString&) {};
    actions.turn = [](int) {};
    actions.about = [this] { controller().GoToAbout(); };
    actions.analytics = [](bool) {};
    actions.back = [this] { controller().closeTopHelpScreen(); };
    m_window = std::make_unique<MainWindow>(std::move(actions));
    m_window->setWindowTitle("Tamblin - the main job");
    m_delegate = std::make_unique<Tamblin_IPadAppDelegate>(services);
    // The delegate gets the window's screen before it finishes launching, so its launch work has a
    // screen to draw on.
    m_delegate->setWindow(m_window->screen());
    m_delegate->applicationDidFinishLaunchingWithOptions();
    // The window takes the size the controller gives for its current orientation, so the screen is
    // laid out at the device's dimensions.
    m_window->setScreenSize(controller().screenSize(controller().interfaceOrientation()));
    m_window->show();
    m_delegate->applicationDidBecomeActive();
    // A first start plays the introduction; the person skips it.
    controller().VideoToGallery();
    QApplication::processEvents();
    // The clock is read right after one event pass, before the wait for the service, so the
    // reported times cover the first drawing of the browser and not the service round trip.
    const ProcessClock drawn = processClock();
    // The step fails when the launch flag stays false for the whole 30000 limit, which the message
    // reports as 30 s.
    if (!waitFor([this] { return controller().m_bLaunched; }, 30000)) {
        summary = "the photo-scene service was not reached within 30 s (is tamblin-services running?)";
        return false;
    }
    const std::size_t samples = controller().coreObj().projectSampleList().size();
    char browser[128];
    // The 128-byte buffer holds the sentence; snprintf cuts anything longer instead of overrunning
    // it.
    std::snprintf(browser, sizeof browser, "the browser drawn %.2f s after the program began (%.2f s of CPU)", drawn.wall,
                  drawn.cpu);
    summary = std::to_string(samples) + " samples installed, " + browser + ", the service reached and the version checked";
    // The step's result is the result of taking the picture named browser; the summary has already
    // been filled in either way.
    return shot("browser", summary);
}

bool JourneyDriver::capture(std::string& summary)
{
    // Photos take precedence over a video, and a video over a sequence; only the sequence path
    // runs below.
    if (!m_options.photos.empty()) {
        return importPhotos(summary);
    }
    if (!m_options.video.empty()) {
        return importVideoCapture(summary);
    }
    std::string error;
    const std::shared_ptr<camera::SequenceSource> source = camera::SequenceSource::open(m_options.sequence, &error);
    // A null source means the sequence could not be opened, and the reason is in error.
    if (!source) {
        summary = "the capture sequence cannot be read: " + error;
        return false;
    }
    const bool tablet = controller().isTablet();
    // On a tablet, both sides must reach 1280x720. For example, 1920x1080 passes, but 1280x480
    // fails on its height.
    if (tablet && (source->width() < 1280 || source->height() < 720)) {
        summary = "a tablet films at least 1280x720; the sequence is " + std::to_string(source->width()) + "x"
            + std::to_string(source->height());
        return false;
    }
    // The camera the capture screen finds is the one filming the sequence.
    camera::DeviceRegistry::shared().connect(std::make_shared<camera::CaptureDevice>(
        "sequence", camera::MediaType::Video, camera::Position::Back, source, camera::CaptureDevice::Capabilities{}));
    // Read before the capture is started, so the tutorial check below sees whether this run began
    // as a first capture.
    const bool firstCapture = controller().coreObj().firstCapture();
    controller().StartCaptureClicked();
    // The tutorial is assumed only when this is a first capture, the camera is not showing, and
    // some other child screen is.
    if (firstCapture && !cameraView(controller()) && controller().visibleChildScreen()) {
        // The first capture shows the tutorial; its button goes on to the camera.
        controller().TutorialToCaptureView();
    }
    capture::CameraView* view = cameraView(controller());
    if (!view) {
        summary = "the capture screen did not open";
        return false;
    }
    camera::CaptureSession* session = view->captureManager().session();
    // The session is stopped so that the pace and the frame observer are both in place before the
    // first frame is delivered.
    session->stopRunning();
    // Every frame reaches the tracker, each as soon as the last one is taken:
    // at the camera's rate a loaded machine drops frames and the tracker
    // loses its corners, and a person watching still sees the film go by.
    session->setPace(camera::CaptureSession::Pace::AsFastAsTaken);
    std::size_t framesSeen = 0;
    bool ended = false;
    const std::size_t frames = source->frameCount();
    // The observer captures locals by reference; it is cleared after the session stops and before
    // those locals go out of scope.
    view->frameObserver = [&](const camera::VideoFrame& frame) {
        ++framesSeen;
        // Only a phone uses the tap list, which holds frame indices where the shutter is pressed.
        // With taps {10, 40}, stills are taken at frames 10 and 40, each waited on for up to 10000
        // before the next frame.
        if (!tablet && m_options.taps.count(static_cast<int>(frame.index)) != 0) {
            // The person holds still until the shutter has taken the photo.
            view->takeStillImage();
            waitFor([view] { return !view->m_bIsCapturing; }, 10000);
        }
        // Told that the project is full, the person stops filming.
        ended = ended || frame.index + 1 >= frames || alertShown(kImageLimitReached);
    };
    if (tablet) {
        // On a tablet, the view's switch is turned on before frames flow; this is the path whose
        // photos the summary credits to the tracker.
        view->switchValueChanged(true);
    }
    session->startRunning();
    const bool finished = waitFor([&] { return ended; });
    // The steps run in this order: stop frames, drop the observer, let a pending still finish,
    // then wait for the photos. Only after that is the photo count final.
    session->stopRunning();
    view->frameObserver = nullptr;
    waitFor([view] { return !view->m_bIsCapturing; }, 10000);
    view->waitForPhotos();
    m_project = view->projectName;
    std::ostringstream text;
    text << view->m_numberOfPictures << " photos " << (tablet ? "taken by the tracker" : "taken with the shutter") << " over "
         << framesSeen << " of " << frames << " frames into " << m_project;
    summary = text.str();
    if (!finished) {
        summary += "; the sequence did not end in time";
        return false;
    }
    // Fewer than 4 photos fails the step, even though the sequence ended in time.
    if (view->m_numberOfPictures < 4) {
        summary += "; a capture needs at least 4 photos";
        return false;
    }
    return shot("capture", summary);
}

bool JourneyDriver::review(std::string& summary)
{
    // Imported photos have their own review path and never open the capture screen.
    if (!m_options.photos.empty()) {
        return importedReview(summary);
    }
    capture::CameraView* view = cameraView(controller());
    if (!view) {
        summary = "the capture screen is gone";
        return false;
    }
    // With no review open, Finish opens one. After a video import, the review is already open and
    // Finish is skipped.
    if (!view->review()) {
        view->Finish(); // a video's import has opened the review itself
    }
    capture::CaptureReviewCntrl* review = view->review();
    if (!review) {
        summary = "the review did not open";
        return false;
    }
    // The predicate never holds, so this wait always runs its full limit of 300 before the picture
    // is taken.
    waitFor([] { return false; }, 300);
    if (!shot("review", summary)) {
        return false;
    }
    // Handing the review back should register the project and close the camera screen. The step
    // waits up to 20000 for both to be true.
    view->didFinishCapture(*review);
    if (!waitFor([this] { return registryIndex(m_project) >= 0 && !cameraView(controller()); }, 20000)) {
        summary = "after the review the project " + m_project + " is not in the registry";
        return false;
    }
    const int index = registryIndex(m_project);
    summary = "finished: " + m_project + " registered as \"" + statusOf(m_project) + "\" with identifier \""
        + controller().coreObj().projectIDList()[static_cast<std::size_t>(index)] + "\"";
    return true;
}

bool JourneyDriver::signIn(std::string& summary)
{
    // The sign-in page opens in the person's browser; its form is posted
    // here as that browser would, and the session comes back as the
    // page's return to the program leaves it in the user data.
    const char* password = std::getenv("TAMBLIN_GALLERY_PASSWORD");
    std::string error;
    // With no TAMBLIN_GALLERY_PASSWORD set, an empty password is sent.
    const std::optional<std::string> session = gallerySignInSession(m_options.user, password ? password : "", &error);
    if (!session) {
        summary = "the gallery's sign-in page refused " + m_options.user + ": " + error;
        return false;
    }
    // The session is stored and synchronized before SignInClicked, so the sign-in started by the
    // click finds it in the user data.
    platform::UserDefaults::standard().setString("sessionID", *session);
    platform::UserDefaults::standard().synchronize();
    controller().SignInClicked();
    gallery::kxMarketplace& marketplace = *controller().services().marketplace;
    // Sign-in counts as confirmed only when the marketplace's user equals the requested name
    // exactly.
    if (!waitFor([&] { return marketplace.user().toStdString() == m_options.user; }, 20000)) {
        summary = "the gallery did not confirm the member " + m_options.user;
        return false;
    }
    controller().ProjectClicked(1);
    summary = "signed in to the stand-in gallery as " + m_options.user;
    return shot("signed-in", summary);
}

bool JourneyDriver::submit(std::string& summary)
{
    const int index = registryIndex(m_project);
    // Thumbnail tags are registry index + 1, so a project at index 2 is found under tag 3.
    browser::ThumbImageView* thumb = controller().thumbnailWithTag(index + 1);
    if (!thumb) {
        summary = "the captures tab shows no thumbnail for " + m_project;
        return false;
    }
    // The list starts with the current status, and each poll appends only a changed one. It reads
    // as the run of distinct statuses, for example "to_upload > uploading > processing".
    std::vector<std::string> statuses{statusOf(m_project)};
    bool pictured = false;
    bool shotOk = true;
    int progressShown = 0;
    controller().thumbImageViewWasTapped(*thumb);
    const bool accepted = waitFor([&] {
        const std::string status = statusOf(m_project);
        if (status != statuses.back()) {
            statuses.push_back(status);
        }
        // The thumbnail is looked up again on each poll rather than reusing thumb.
        browser::ThumbImageView* now = controller().thumbnailWithTag(registryIndex(m_project) + 1);
        if (now && now->progressVisible()) {
            // The bar counts in tenths of a percent.
            progressShown = std::max(progressShown, now->progressValue() / 10);
            // One picture is taken at the first nonzero progress, and its result is kept for the
            // step's return.
            if (!pictured && now->progressValue() > 0) {
                pictured = true;
                std::string ignored;
                shotOk = shot("uploading", ignored);
            }
        }
        // The wait stops on processing or to_download, which mean accepted, or on error or
        // to_upload, which are rejected below.
        return status == "processing" || status == "to_download" || status == "error" || status == "to_upload";
    });
    summary = "statuses " + joined(statuses, " > ") + "; the upload bar reached " + std::to_string(progressShown) + "%";
    // Ending on to_upload fails the step just as error does.
    if (!accepted || statuses.back() == "error" || statuses.back() == "to_upload") {
        summary += "; processing was not accepted";
        return false;
    }
    if (!pictured) {
        summary += "; the upload never showed its progress";
        return false;
    }
    return shotOk;
}

bool JourneyDriver::processing(std::string& summary)
{
    std::vector<std::string> progress;
    browser::Workflow* workflow = controller().workflow();
    bool pictured = false;
    bool shotOk = true;
    const bool ready = waitFor([&] {
        const std::string now = workflow->lastStatusLabelText();
        // Empty labels and repeats of the last label are not recorded, so progress lists each
        // distinct text once.
        if (!now.empty() && (progress.empty() || progress.back() != now)) {
            progress.push_back(now);
            // Pictured once the service reports some progress.
            if (!pictured && progress.size() > 1) {
                pictured = true;
                std::string ignored;
                shotOk = shot("processing", ignored);
            }
        }
        // The wait ends as soon as the status leaves processing. Only to_download is then accepted
        // as ready.
        return statusOf(m_project) != "processing";
    });
    summary = "the thumbnail said " + (progress.empty() ? std::string("nothing") : joined(progress, " > ")) + "; status \""
        + statusOf(m_project) + "\"";
    if (!ready || statusOf(m_project) != "to_download") {
        summary += "; the result did not become ready";
        return false;
    }
    // If no second label ever appeared, the picture is taken now, at the end of processing.
    if (!pictured) {
        std::string ignored;
        shotOk = shot("processing", ignored);
    }
    return shotOk;
}

bool JourneyDriver::download(std::string& summary)
{
    browser::ThumbImageView* thumb = controller().thumbnailWithTag(registryIndex(m_project) + 1);
    if (!thumb) {
        summary = "the captures tab shows no thumbnail for " + m_project;
        return false;
    }
    std::vector<std::string> statuses{statusOf(m_project)};
    controller().thumbImageViewWasTapped(*thumb);
    const bool done = waitFor([&] {
        const std::string status = statusOf(m_project);
        if (status != statuses.back()) {
            statuses.push_back(status);
        }
        // The wait stops on downloaded or error. It also stops when at least three statuses are
        // recorded and the latest is to_download again.
        return status == "downloaded" || status == "error" || (status == "to_download" && statuses.size() > 2);
    });
    summary = "statuses " + joined(statuses, " > ");
    // Anything but downloaded as the last status fails the step, including a return to
    // to_download.
    if (!done || statuses.back() != "downloaded") {
        summary += "; the result was not fetched";
        return false;
    }
    // The viewer opens the result by itself; pictured once it has drawn the model.
    const bool drawn = waitFor(
        [this] {
            const engine::OglViewController* viewer = viewerController();
            // The model counts as drawn once the viewer's view holds a non-null last frame.
            return viewer && viewer->oglView() && !viewer->oglView()->lastFrame().isNull();
        },
        20000);
    summary += drawn ? "; the viewer opened it" : "; the viewer did not draw it";
    // The picture is taken even when the model was not drawn; the step needs both the picture and
    // the drawing.
    return shot("downloaded", summary) && drawn;
}

bool JourneyDriver::viewer(std::string& summary)
{
    // When the download did not leave the viewer open, tapping the project's thumbnail opens it.
    if (!viewerController()) {
        browser::ThumbImageView* thumb = controller().thumbnailWithTag(registryIndex(m_project) + 1);
        if (thumb) {
            controller().thumbImageViewWasTapped(*thumb);
        }
    }
    if (!waitFor([this] { return viewerController() != nullptr; }, 20000)) {
        summary = "tapping the downloaded project did not open the viewer";
        return false;
    }
    engine::OglViewController& viewer = *viewerController();
    summary = "the model of " + viewer.projectName() + " in the viewer screen";
    // A fresh result first offers the gallery; "Not Now" brings the bars
    // with the Share button.
    if (!viewer.acceptRejectControls()->isHidden()) {
        viewer.GoBack();
        summary += ", its offer to save to the gallery put aside with Not Now";
    }
    // Like the pause in the review, this wait always runs its whole limit of 300 before the
    // picture.
    waitFor([] { return false; }, 300);
    return shot("viewer", summary);
}

} // namespace tamblin::app
