/*
 * Runs the capture screen: it owns the capture manager, a video data output and a photo writer,
 * and turns taps, volume keys and the automatic switch into picture requests. Video frames go to
 * the tracker analysis on tablets and to the live preview on handsets. Callbacks from the writer,
 * the video output, the notification centre and later() check a weak pointer to m_alive, which the
 * destructor resets, so they do nothing once the view is going. setUpCamera runs in the
 * constructor; Init and viewDidAppear restart the session and lay out, and ResetRecording gives
 * each session a fresh project folder.
 */
#include "capture/CameraView.h"

#include "Engine/gl/HarrisView.h"
#include "capture/CaptureImages.h"
#include "capture/LiveView.h"
#include "capture/VisualAttitude.h"
#include "platform/Alerts.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/RunLoop.h"
#include "platform/camera/MotionManager.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"
#include "tracker/OverlayData.h"
#include "tracker/Tracker.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>

#include <filesystem>
#include <utility>

namespace tamblin::capture {

namespace camera = platform::camera;

CameraView::CameraView(const QString& nibName, Environment environment, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment)), m_nibName(nibName), m_alive(std::make_shared<bool>(true))
{
    setObjectName(nibName);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::StrongFocus);
    // A missing orientation source is replaced by one that always returns 3, so later calls need
    // no null check.
    if (!m_env.statusBarOrientation) {
        m_env.statusBarOrientation = [] { return 3; };
    }
    m_orientation = m_env.statusBarOrientation();
    m_stripHeight = m_env.tablet ? 110 : 70;
    // The writer may call from any thread; the check is made there and again on the run loop,
    // since the view may be destroyed between the post and the run, so takeWrittenPhotos only ever
    // runs on the loop.
    m_writer = std::make_unique<PhotoWriter>([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock()) {
            m_env.runLoop->post([this, alive] {
                if (alive.lock()) {
                    takeWrittenPhotos();
                }
            });
        }
    });
    m_volume = std::make_unique<VolumeShutter>(*m_env.runLoop);
    m_overlay = std::make_unique<tracker::OverlaySnapshot>();
    buildWidgets();
    // Creation: the strip starts shown on tablets; these start hidden.
    if (m_env.tablet) {
        ToggleTHV();
    }
    m_borderImage->hide();
    // The automatic switch belongs to a camera that delivers video to the
    // tracker: the tablet's.
    m_switchAuto->setVisible(m_env.tablet);
    m_errorLabel->hide();
    m_errorBorder->hide();
    m_statusLabel->hide();
    setUpCamera();
}

CameraView::~CameraView()
{
    stopObservingApplication();
    // Every photo queued is written before the screen goes.
    if (m_writer) {
        m_writer->waitUntilWritten();
    }
    // Runs after the writer has finished, so takeWrittenPhotos tasks it posted that have not run
    // yet are dropped by their alive check.
    m_alive.reset();
    if (m_captureManager && m_captureManager->session()) {
        m_captureManager->session()->stopRunning();
    }
    // The writer is destroyed last, after the session has stopped.
    m_writer.reset();
}

void CameraView::later(std::function<void()> task)
{
    // Runs the task on the run loop only if the view still lives when the loop gets to it.
    m_env.runLoop->post([alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
        if (alive.lock()) {
            task();
        }
    });
}

// Example: documents "/docs" and projectName "Scene" give "/docs/Scene"; an empty projectName
// gives "/docs/".
std::string CameraView::projectFolder() const { return m_env.documents + "/" + projectName; }

void CameraView::setUpCamera()
{
    m_captureManager = std::make_unique<AVCamCaptureManager>(*m_env.runLoop, *m_env.devices);
    m_captureManager->setDelegate(this);
    camera::CaptureSession* session = m_captureManager->session();
    if (session == nullptr) {
        // A freshly made manager has no session, so this builds one with the photo preset; the
        // returned status and error are not looked at.
        m_captureManager->setupSessionWithPreset(camera::kPresetPhoto, nullptr);
        session = m_captureManager->session();
    } else {
        m_captureManager->setSessionPreset(camera::kPresetPhoto);
    }
    if (m_env.motion != nullptr && !m_env.motion->isDeviceMotionActive()) {
        // Updates run at 60 Hz with a handler that discards them; they run so that deviceMotion(),
        // read by currentRotation, has readings to poll.
        m_env.motion->setDeviceMotionUpdateInterval(1.0 / 60);
        m_env.motion->startDeviceMotionUpdates(*m_env.runLoop, [](const camera::Attitude&) {});
    }
    // Tablets analyse every frame; handsets show them as the plain preview.
    m_videoOutput = std::make_shared<camera::VideoDataOutput>();
    m_videoOutput->setSampleBufferDelegate(
        [this, alive = std::weak_ptr<bool>(m_alive)](const camera::VideoFrame& frame, camera::CaptureConnection&) {
            // Frames arriving after the destructor's reset are ignored.
            if (!alive.lock()) {
                return;
            }
            if (m_env.tablet) {
                captureOutputDidOutputSampleBuffer(frame);
            } else {
                showPreviewFrame(frame);
            }
        },
        m_env.runLoop);
    session->beginConfiguration();
    if (session->canAddOutput(m_videoOutput)) {
        session->addOutput(m_videoOutput);
    }
    // The still output is added here; without this, captureStillImageSaveResized finds no video
    // connection among its connections.
    if (session->canAddOutput(m_captureManager->stillImageOutput())) {
        session->addOutput(m_captureManager->stillImageOutput());
    }
    session->commitConfiguration();
    if (m_env.tablet) {
        for (const auto& connection : m_videoOutput->connections()) {
            // Equal minimum and maximum frame durations of 1/30 s hold tablet video at 30 frames a
            // second.
            connection->setVideoMinFrameDuration(1.0 / 30);
            connection->setVideoMaxFrameDuration(1.0 / 30);
        }
    }
    // With startSession false the session is built but not started here, nor in Init or
    // viewDidAppear.
    if (m_env.startSession) {
        session->startRunning();
    }
    resetFocusAndExposeBox();
}

void CameraView::showPreviewFrame(const camera::VideoFrame& frame)
{
    m_frameAttitude = frame.attitude;
    m_vW = frame.width;
    m_vH = frame.height;
    const QImage image(frame.bgra.data(), frame.width, frame.height, frame.bytesPerRow, QImage::Format_ARGB32);
    // copy() gives the live view its own pixels, since a QImage built over an external buffer does
    // not own that buffer.
    m_liveView->showImage(image.copy());
    ++m_framesShown;
    if (frameObserver) {
        frameObserver(frame);
    }
}

void CameraView::Init()
{
    clearStripButton();
    if (m_env.motion != nullptr && !m_env.motion->isDeviceMotionActive()) {
        m_env.motion->startDeviceMotionUpdates(*m_env.runLoop, [](const camera::Attitude&) {});
    }
    // Only starts the session when it is stopped, so repeated Init calls are harmless to a running
    // session.
    if (m_env.startSession && m_captureManager->session() && !m_captureManager->session()->isRunning()) {
        m_captureManager->session()->startRunning();
    }
    m_borderImage->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 153);"));
    m_borderImage->clear();
    m_errorLabel->hide();
    m_buttonReview->setEnabled(false);
    // Each session starts automatic, and the switch says what the screen
    // does: the tracker takes the photos of a tablet.
    setAutomatic(m_env.tablet);
    m_statusLabel->hide();
    ResetRecording();
    isRecording = true;
    visible = true;
    m_orientation = m_env.statusBarOrientation();
    layoutForOrientation();
    resetFocusAndExposeBox();
}

void CameraView::ResetRecording()
{
    if (m_stripShowing) {
        m_imageViewNoPics->show();
    }
    m_statusLabel->hide();
    m_nThvX = 0;
    removeAllThumbnailViews();
    const std::string previous = projectName;
    // The previous project's folder is deleted through the delegate before a new name is chosen.
    if (m_delegate != nullptr && !projectName.empty()) {
        m_delegate->deleteFolder(projectName, false);
    }
    storage::FileUtil files;
    std::string name = files.CreateNameForProject();
    if (!m_env.firstProjectName.empty()) {
        // firstProjectName is taken once by the exchange, so later resets fall back to generated
        // names.
        name = std::exchange(m_env.firstProjectName, std::string());
    }
    projectName = name;
    // A restart within the same second must not reuse the folder just
    // deleted (the browser may still be tidying it), nor any other.
    for (int suffix = 2; projectName == previous || std::filesystem::exists(projectFolder()); ++suffix) {
        projectName = name + "_" + std::to_string(suffix);
    }
    files.CreateFolder(projectFolder());
    platform::log::info("Capture into " + projectFolder());
    m_numberOfPictures = 0;
    m_statusLabel->clear();
    if (m_tracker) {
        m_tracker->reset();
    }
    if (m_visualAttitude) {
        m_visualAttitude->reset();
    }
    m_allGyroData.clear();
    resizedReviewImageArray.clear();
    resizedImageArray.clear();
    imageOrientationArray.clear();
    filePathArray.clear();
}

std::array<float, 9> CameraView::currentRotation() const
{
    // Prefers the attitude carried by the last preview frame, then the motion manager's latest
    // reading.
    if (m_frameAttitude) {
        return cameraRotationFromAttitude(m_frameAttitude);
    }
    return cameraRotationFromAttitude(m_env.motion != nullptr ? m_env.motion->deviceMotion() : std::nullopt);
}

GyroData CameraView::currentGyroData() const { return gyroDataFromRotation(currentRotation()); }

bool CameraView::applyImageLimit()
{
    // With no grab pending there is nothing to limit.
    if (!m_bGrabPicture) {
        return true;
    }
    if (m_numberOfPictures >= kMaxPictures) {
        showAlert("Image Limit Reached", "You cannot take any more pictures. Please submit your scene.");
        // Clearing the request means the refused picture is not taken later.
        m_bGrabPicture = false;
        return false;
    }
    // Shown only when the count equals kWarnAtPictures exactly, not for each picture beyond it.
    if (m_numberOfPictures == kWarnAtPictures) {
        showAlert("Approaching Image Limit", "10 more images allowed");
    }
    return true;
}

void CameraView::showAlert(const std::string& title, const std::string& message)
{
    if (platform::Alerts* alerts = platform::Alerts::shared()) {
        alerts->show(platform::Alert{title, message, {"OK"}, 0});
    } else {
        // Without a shared alert service the message goes to the log instead.
        platform::log::warning(title + ": " + message);
    }
}

void CameraView::setPhotoCountText(int count)
{
    if (m_env.tablet) {
        // Example: tablets show "1 Image " and "3 Images " (and "0 Image "); handsets show "7/40".
        m_statusLabel->setText(count > 1 ? QString::asprintf("%d Images ", count) : QString::asprintf("%d Image ", count));
    } else {
        m_statusLabel->setText(QString::asprintf("%d/40", count));
    }
}

void CameraView::recordVideo()
{
    // Manual mode has no pause: a press while recording only asks for the next picture.
    if (!m_bUseTracker) {
        if (isRecording) {
            m_bGrabPicture = true;
        }
        return;
    }
    if (isRecording) {
        // Pausing remembers that recording was on and shows the dimmed border; resuming starts a
        // project first if none exists.
        m_bWasRecording = true;
        isRecording = false;
        m_borderImage->show();
    } else {
        if (projectName.empty()) {
            ResetRecording();
        }
        m_borderImage->hide();
        isRecording = true;
    }
}

void CameraView::setAutomatic(bool automatic)
{
    {
        // Keeps any handler connected to the checkbox from firing while it is set, so
        // switchValueChanged runs once, called directly below.
        const QSignalBlocker block(m_switchAuto);
        m_switchAuto->setChecked(automatic);
    }
    switchValueChanged(automatic);
}

bool CameraView::isAutomaticSwitchOn() const { return m_switchAuto->isChecked(); }

bool CameraView::isAutomaticSwitchShown() const { return !m_switchAuto->isHidden(); }

void CameraView::switchValueChanged(bool automatic)
{
    m_bUseTracker = automatic;
    // In manual mode recordVideo cannot toggle recording, so a paused screen switched to manual
    // would otherwise stay paused.
    if (!automatic && !isRecording) {
        // Resuming is recordVideo's automatic-mode branch.
        m_bUseTracker = true;
        recordVideo();
        m_bUseTracker = false;
    }
}

void CameraView::volumeKeyPressed(bool up)
{
    if (up) {
        m_volume->volumeUp();
    } else {
        m_volume->volumeDown();
    }
}

void CameraView::touchesEnded(QPoint location, int touches)
{
    const bool dragged = m_liveView->m_bDragging;
    // The drag flag is cleared first, so it never carries over to the next touch even when the tap
    // is ignored.
    m_liveView->m_bDragging = false;
    // Tablet only: a single-finger tap above the toolbar's top edge, not ending a drag, while
    // recording and not capturing, asks for a picture.
    if (!m_env.tablet || touches != 1 || dragged || location.y() >= m_toolbar->y() || !isRecording || m_bIsCapturing) {
        return;
    }
    m_bGrabPicture = true;
}

void CameraView::takeStillImage()
{
    // Ignored while paused, while a capture is in progress, or while a review is open.
    if (isRecording && !m_bIsCapturing && !m_review) {
        m_bGrabPicture = true;
        tryStillCapture();
    }
}

void CameraView::viewDidAppear()
{
    if (m_env.startSession && m_captureManager->session() && !m_captureManager->session()->isRunning()) {
        m_captureManager->session()->startRunning();
    }
    visible = true;
    m_orientation = m_env.statusBarOrientation();
    layoutForOrientation();
    thumbnailSelected = nullptr;
    armShutterKeys();
    observeApplication();
    setFocus();
}

void CameraView::armShutterKeys()
{
    // Both volume keys get this same action: a tablet only flags the request, and a handset
    // captures at once when recording and idle.
    const auto request = [this] {
        if (m_env.tablet) {
            m_bGrabPicture = true;
        } else if (isRecording && !m_bIsCapturing) {
            m_bGrabPicture = true;
            tryStillCapture();
        }
    };
    m_volume->setActions(request, request);
    m_volume->initializeVolumeButtonStealer();
}

void CameraView::viewWillDisappear()
{
    visible = false;
    m_strip->hide();
    m_stripBackground->hide();
    m_imageViewNoPics->hide();
    // The session is stopped and the volume keys disarmed, so no picture can be requested while
    // the screen is away.
    if (m_captureManager->session()) {
        m_captureManager->session()->stopRunning();
    }
    m_volume->disarm();
    stopObservingApplication();
}

void CameraView::observeApplication()
{
    // Earlier observers are removed first, so a repeated viewDidAppear does not register each
    // handler twice.
    stopObservingApplication();
    platform::NotificationCenter& centre = platform::NotificationCenter::shared();
    const auto observe = [this, &centre](const char* name, void (CameraView::*handler)()) {
        m_applicationObservers.push_back(centre.addObserver(name, [this, handler, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock()) {
                (this->*handler)();
            }
        }));
    };
    observe(platform::kApplicationWillResignActive, &CameraView::applicationWillResignActive);
    observe(platform::kApplicationDidBecomeActive, &CameraView::applicationDidBecomeActive);
    observe(platform::kApplicationWillEnterForeground, &CameraView::applicationWillEnterForeground);
}

void CameraView::stopObservingApplication()
{
    for (const platform::NotificationCenter::Token token : m_applicationObservers) {
        platform::NotificationCenter::shared().removeObserver(token);
    }
    m_applicationObservers.clear();
}

void CameraView::applicationWillResignActive() { m_volume->applicationWentAway(); }

void CameraView::applicationDidBecomeActive()
{
    // After a foreground entry, applicationWillEnterForeground has already brought the shutter
    // back, so becoming active does not do it a second time.
    if (!m_volume->justEnteredForeground) {
        m_volume->applicationCameBack();
    }
}

void CameraView::applicationWillEnterForeground()
{
    m_volume->justEnteredForeground = true;
    m_volume->applicationCameBack();
}

// Only the target orientation is stored; the layout waits for didRotateFromInterfaceOrientation,
// which rereads the status bar.
void CameraView::willRotateToInterfaceOrientation(int orientation) { m_orientation = orientation; }

void CameraView::didRotateFromInterfaceOrientation()
{
    m_orientation = m_env.statusBarOrientation();
    layoutForOrientation();
}

void CameraView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_VolumeUp:
    case Qt::Key_Space: // the desktop's stand-in for a volume key
        volumeKeyPressed(true);
        break;
    case Qt::Key_VolumeDown:
        volumeKeyPressed(false);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CameraView::mousePressEvent(QMouseEvent* event)
{
    // A touch outside the popup closes it.
    if (m_popup != nullptr && m_popup->isShowing() && !m_popup->geometry().contains(event->position().toPoint())) {
        // Closing the popup this way re-enables the review button; the press still reaches the
        // base handler below.
        m_popup->dismiss();
        m_buttonReview->setEnabled(true);
    }
    QWidget::mousePressEvent(event);
}

void CameraView::waitForPhotos()
{
    // Blocks until the writer has finished, then collects the photos on this thread instead of
    // waiting for the posted task.
    m_writer->waitUntilWritten();
    takeWrittenPhotos();
}

void CameraView::stopCaptureAndMotion()
{
    // Stops both the session and motion updates; Init restarts the session and motion when they
    // are inactive.
    if (m_captureManager->session()) {
        m_captureManager->session()->stopRunning();
    }
    if (m_env.motion != nullptr) {
        m_env.motion->stopDeviceMotionUpdates();
    }
}

} // namespace tamblin::capture
