// Review, retake, leaving, restarting and finishing a capture session.
#include "capture/CameraView.h"

#include "platform/Alerts.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/camera/CaptureSession.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"

#include <utility>

namespace tamblin::capture {

namespace camera = platform::camera;

// Opens the review; Review's button is connected here. In retake mode it leaves that mode and
// reshows the status label and strip button that the retake hid. Waiting first means the review's
// arrays include photos still being written.
void CameraView::Finish()
{
    if (m_env.tablet) {
        m_bWasRecording = isRecording;
    }
    if (reviewCapture) {
        reviewCapture = false;
        reviewCaptureIndex = -1;
        m_statusLabel->show();
        m_buttonThv->show();
    }
    // The review shows every photo taken, including those still being written.
    waitForPhotos();
    presentReview();
}

// If a review is already up it is replaced without pausing again, so m_sessionPausedByReview keeps
// the result of the first pause. The nib name differs for tablet and handset.
void CameraView::presentReview()
{
    if (m_review) {
        dismissReview();
    } else {
        pauseForReview();
    }
    auto* review = new CaptureReviewCntrl(m_env.tablet ? QStringLiteral("CaptureReviewCntrl")
                                                       : QStringLiteral("CaptureReviewCntrl_iPhone"),
                                          projectName, imageOrientationArray, resizedReviewImageArray, m_env.tablet, this);
    review->setDelegate(this);
    review->setGeometry(rect());
    review->show();
    review->raise();
    m_review = review;
}

// Remembers whether this call stopped a running session, so resumeAfterReview restarts only that
// one. Clearing m_bGrabPicture makes tryStillCapture refuse stills while the review is up.
void CameraView::pauseForReview()
{
    camera::CaptureSession* session = m_captureManager->session();
    m_sessionPausedByReview = session != nullptr && session->isRunning();
    if (m_sessionPausedByReview) {
        session->stopRunning();
    }
    m_volume->disarm();
    m_bGrabPicture = false;
}

// std::exchange clears the flag in every case, so a second resume does nothing. The session is
// restarted only if it still exists, and the shutter keys are re-armed only while the view is
// visible.
void CameraView::resumeAfterReview()
{
    if (std::exchange(m_sessionPausedByReview, false) && m_captureManager->session()) {
        m_captureManager->session()->startRunning();
    }
    if (visible) {
        armShutterKeys();
    }
}

// A no-op without a review. The pointer is cleared and the delegate detached first, so no callback
// reaches this view from a review that is going away.
void CameraView::dismissReview()
{
    CaptureReviewCntrl* review = m_review.data();
    if (review == nullptr) {
        return;
    }
    m_review = nullptr;
    review->setDelegate(nullptr);
    review->hide();
    // The review may still be inside its own touch handler.
    review->deleteLater();
}

// The review may have deleted photos, so the strip is rebuilt from resizedImageArray with tags
// 0..n-1. Every view starts at the same x, and layoutScrollImages then moves each to its slot.
// With no photos left, capture restarts instead.
void CameraView::captureReviewCntrlDidClose(CaptureReviewCntrl&)
{
    dismissReview();
    resumeAfterReview();
    removeAllThumbnailViews();
    if (m_numberOfPictures == 0) {
        m_buttonReview->setEnabled(true);
        if (m_env.tablet) {
            didPressRestart();
        } else {
            restartCapture();
        }
        return;
    }
    setPhotoCountText(m_numberOfPictures);
    const int previous = m_nThvX;
    for (std::size_t i = 0; i < resizedImageArray.size(); ++i) {
        makeThumbnailView(resizedImageArray[i], int(i), m_nThvX - 2);
    }
    layoutScrollImages();
    m_stripContent->resize(m_nThvX + 10, m_stripContent->height());
    _updateScrollView(QRect(previous - 2, 3, thumbnailSide() + 4, thumbnailSide() + 4));
}

// Clears the per-photo lists but not m_allGyroData, which WriteMetadata reads through
// GetQuaternion during didPressFinish. Clearing the pause flag keeps the camera off after the
// review closes.
void CameraView::didFinishCapture(CaptureReviewCntrl&)
{
    resizedReviewImageArray.clear();
    resizedImageArray.clear();
    imageOrientationArray.clear();
    filePathArray.clear();
    m_bWasRecording = isRecording;
    m_sessionPausedByReview = false; // finishing leaves the camera off
    didPressFinish();
    dismissReview();
    if (!m_env.tablet) {
        if (platform::Alerts* alerts = platform::Alerts::shared()) {
            alerts->show(platform::Alert{"", "Tap thumbnail to process new capture", {}, 0});
        }
    }
}

// Dismisses the review, resumes the camera and enters retake mode for index. The next still
// replaces that photo; until it finishes or fails, the status label, strip button and Review stay
// hidden.
void CameraView::retakeButtonTappedInViewController(CaptureReviewCntrl&, int index)
{
    dismissReview();
    resumeAfterReview();
    reviewCapture = true;
    reviewCaptureIndex = index;
    m_statusLabel->hide();
    m_buttonThv->hide();
    m_buttonReview->hide();
}

// Without a delegate only the overlays are reset. The order matters: all photos are written,
// capture stops, the project is registered and saved, and metadata is written. projectName is
// cleared last because WriteMetadata builds its path from it.
void CameraView::didPressFinish()
{
    m_borderImage->hide();
    m_statusLabel->clear();
    if (m_delegate == nullptr) {
        return;
    }
    // Every photo is on disk before the project is handed over.
    waitForPhotos();
    stopCaptureAndMotion();
    if (m_env.store != nullptr) {
        m_env.store->AddProjectFromUser(projectName);
        m_env.store->SaveUserData();
    }
    WriteMetadata();
    m_delegate->CreateLocalPhotoscene(projectName, false);
    projectName.clear();
    m_delegate->CameraToGallery();
    visible = false;
}

// Returns an empty string for an index outside the photo count or the attitude list, so that
// photo's metadata line is blank.
std::string CameraView::GetQuaternion(int index) const
{
    if (index >= 0 && index < m_numberOfPictures && std::size_t(index) < m_allGyroData.size()) {
        return quaternionText(m_allGyroData[std::size_t(index)]);
    }
    return {};
}

// Writes one attitude line per picture to documents/project/metadata through an atomic write with
// mode 0644. A failure is only logged.
void CameraView::WriteMetadata()
{
    const std::string path = m_env.documents + "/" + projectName + "/" + "metadata";
    std::string text;
    for (int i = 0; i < m_numberOfPictures; ++i) {
        const std::string line = GetQuaternion(i);
        platform::log::printf("Writing metadata: %d - %s", i, line.c_str());
        text += line + "\n";
    }
    std::string error;
    if (!platform::atomic_file::write(path, text, 0644, &error)) {
        platform::log::error("metadata not written: " + error);
    }
    storage::FileUtil().DisplayAppsFodlers();
}

// Saves isRecording so that didCancelPopup can restore it. In retake mode Back only leaves the
// retake. On a tablet Back toggles the popup, anchored at the top centre of Back (its geometry is
// toolbar-relative, hence the toolbar offset), and Review stays disabled while the popup shows.
void CameraView::GoBack()
{
    m_bWasRecording = isRecording;
    if (reviewCapture) {
        leaveRetakeAndReview();
        return;
    }
    if (m_env.tablet) {
        if (m_popup->isShowing()) {
            m_popup->dismiss();
            m_buttonReview->setEnabled(true);
        } else {
            const QPoint anchor = m_buttonBack->geometry().center() + m_toolbar->pos();
            m_popup->presentFrom(QPoint(anchor.x(), anchor.y() - m_buttonBack->height() / 2));
            m_buttonReview->setEnabled(false);
        }
        return;
    }
    platform::Alerts* alerts = platform::Alerts::shared();
    if (alerts == nullptr) {
        return;
    }
    m_actionSheetShowing = true;
    // Button 1 goes home, button 2 restarts, and anything else (Cancel is 0) cancels. The weak
    // pointer makes the callback do nothing once m_alive has been released.
    alerts->show(platform::Alert{"", "", {"Cancel", "Return to Home Screen", "Restart Capture"}, 0},
                 [this, alive = std::weak_ptr<bool>(m_alive)](int button) {
                     if (!alive.lock()) {
                         return;
                     }
                     m_actionSheetShowing = false;
                     if (button == 1) {
                         returnToHomeScreen();
                     } else if (button == 2) {
                         restartCapture();
                     } else {
                         didCancelPopup();
                     }
                 });
}

// Popup delegate calls dismiss the popup before acting.
void CameraView::didPressHome()
{
    m_popup->dismiss();
    returnToHomeScreen();
}

void CameraView::didPressRestart()
{
    m_popup->dismiss();
    restartCapture();
}

// Restores the recording state saved when Back was pressed, and re-enables Review, which the popup
// had disabled.
void CameraView::didCancelPopup()
{
    isRecording = m_bWasRecording;
    m_buttonReview->setEnabled(true);
}

// clearQueue drops queued photos, and its count is taken off m_photosInFlight, so waitForPhotos
// waits only for the photo being written before the project folder is deleted.
void CameraView::returnToHomeScreen()
{
    m_borderImage->hide();
    m_statusLabel->clear();
    if (m_delegate == nullptr) {
        return;
    }
    // Photos still queued are not wanted; one being written finishes before
    // its folder goes.
    m_photosInFlight -= int(m_writer->clearQueue());
    waitForPhotos();
    stopCaptureAndMotion();
    m_delegate->deleteFolder(projectName, true);
    projectName.clear();
    m_delegate->CameraToGallery();
    visible = false;
}

// In tracker mode the write queue is not cleared, so waitForPhotos waits for every queued photo.
// Otherwise recording is switched on, queued photos are dropped, and the strip button and Review
// are reset. An open strip is closed.
void CameraView::restartCapture()
{
    if (m_bUseTracker) {
        m_borderImage->hide();
        m_statusLabel->clear();
    } else {
        isRecording = true;
        m_photosInFlight -= int(m_writer->clearQueue());
        clearStripButton();
        m_buttonReview->setEnabled(false);
    }
    // Nothing may land in the folder that is about to be deleted.
    waitForPhotos();
    m_bIsCapturing = false;
    ResetRecording();
    if (m_stripShowing) {
        ToggleTHV();
    }
}

} // namespace tamblin::capture
