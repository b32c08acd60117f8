// The handset's photos: full-resolution stills, scaled down by 1.6.
#include "capture/CameraView.h"

#include "capture/LiveView.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include <filesystem>

namespace tamblin::capture {

namespace camera = platform::camera;

namespace {
// Scale factor passed with each handset still to captureStillImageSaveResized.
constexpr double kStillScale = 1.6;
}

// The attitude is sampled first, at shutter time. In a retake the count is lowered by one before
// applyImageLimit and stays lowered when the still is requested; handsetStillFinished adds it
// back, and handsetStillFailed does too.
void CameraView::tryStillCapture()
{
    const GyroData gyro = currentGyroData();
    if (reviewCapture) {
        m_numberOfPictures -= 1;
    }
    const bool allowed = applyImageLimit();
    if (!allowed || !m_bGrabPicture) {
        if (reviewCapture) {
            m_numberOfPictures += 1; // nothing replaces the photo after all
        }
        return;
    }
    // Cleared so that one grab request produces at most one still.
    m_bGrabPicture = false;
    if (reviewCapture && reviewCaptureIndex >= 0 && std::size_t(reviewCaptureIndex) < m_allGyroData.size()) {
        m_allGyroData[std::size_t(reviewCaptureIndex)] = gyro;
    } else {
        m_allGyroData.push_back(gyro);
    }
    flashScreen();
    m_bIsCapturing = true;
    // In a retake n is the lowered count. For example, with 5 photos and a retake of index 2, n =
    // 4. The new uuid keeps the path distinct from the old file.
    const int n = m_numberOfPictures;
    const std::string path = photoFilePath(m_env.documents, projectName, n, newPhotoUuid());
    platform::log::info("Photo requested: " + path);
    // The old file's entry is erased only if the file was actually removed. The new path goes in
    // at the retaken index, clamped to the list end.
    if (reviewCapture && reviewCaptureIndex >= 0) {
        const std::size_t at = std::size_t(reviewCaptureIndex);
        if (at < filePathArray.size()) {
            std::error_code error;
            if (std::filesystem::remove(filePathArray[at], error)) {
                filePathArray.erase(filePathArray.begin() + std::ptrdiff_t(at));
            }
        }
        filePathArray.insert(filePathArray.begin() + std::ptrdiff_t(std::min(at, filePathArray.size())), path);
    } else {
        // The count text shows the new photo before it finishes; handsetStillFailed resets it.
        filePathArray.push_back(path);
        setPhotoCountText(n + 1);
        m_statusLabel->show();
    }
    // Kept so that the finish and fail handlers can check for or delete this exact file.
    m_pendingStillPath = path;
    m_captureManager->captureStillImageSaveResized(path, kStillScale);
}

void CameraView::captureStillImageFinished(const QImage& image) { handsetStillFinished(image); }

void CameraView::captureStillImageFailedWithError(const camera::CameraError& error) { handsetStillFailed(error); }

// Deferred with later(). The error's message is the alert title and its reason the text; an empty
// reason is replaced by a sentence carrying the error code.
void CameraView::captureManagerDidFailWithError(AVCamCaptureManager&, const camera::CameraError& error)
{
    // Title: what failed; message: why.
    later([this, error] {
        showAlert(error.message,
                  error.failureReason.empty() ? "The camera gave no reason (error " + std::to_string(error.code) + ")."
                                              : error.failureReason);
    });
}

// A tablet only leaves retake mode here. On a handset the file's existence is checked first, and
// then the previews are stored at the retaken index or at k.
void CameraView::handsetStillFinished(const QImage& image)
{
    m_bIsCapturing = false;
    if (m_env.tablet) {
        if (reviewCapture) {
            leaveRetakeAndReview();
        }
        return;
    }
    // The manager reports a still even when its file could not be written.
    if (!std::filesystem::exists(m_pendingStillPath)) {
        handsetStillFailed(camera::CameraError{-3, "the photo file could not be written"});
        return;
    }
    m_vW = image.width();
    m_vH = image.height();
    const PhotoPreviews previews = makePhotoPreviews(image, m_stripHeight);
    const int k = m_numberOfPictures;
    storePreviews(previews, reviewCapture ? reviewCaptureIndex : k, reviewCapture);
    // The icon is rewritten for every new photo, and for a retake only when k is 0. For example,
    // retaking the only photo lowered the count to 0, so its replacement becomes the icon.
    if (k == 0 || !reviewCapture) {
        std::string error;
        if (!writeProjectIcon(previews, kHandsetIconSide, projectFolder(), &error)) {
            platform::log::error("icon.jpg not written: " + error);
        }
    }
    m_numberOfPictures += 1;
    m_buttonReview->setEnabled(true);
    m_imageViewNoPics->hide();
    if (reviewCapture) {
        leaveRetakeAndReview();
    }
}

// In a retake the count and hidden controls are restored. For a new photo its attitude is popped,
// and its path is popped only if it is still the last entry.
void CameraView::handsetStillFailed(const camera::CameraError& error)
{
    // Undo the request: its attitude and path leave the lists again, and the
    // shutter works again (the camera may recover).
    m_bIsCapturing = false;
    if (reviewCapture) {
        m_numberOfPictures += 1;
        reviewCapture = false;
        reviewCaptureIndex = -1;
        m_statusLabel->show();
        m_buttonThv->show();
        m_buttonReview->show();
    } else {
        if (!m_allGyroData.empty()) {
            m_allGyroData.pop_back();
        }
        if (!filePathArray.empty() && filePathArray.back() == m_pendingStillPath) {
            filePathArray.pop_back();
        }
        setPhotoCountText(m_numberOfPictures);
    }
    std::error_code ignored;
    std::filesystem::remove(m_pendingStillPath, ignored);
    showAlert("Photo Not Saved", "The camera could not take the photo: " + error.message);
}

// The flash widget is created once and reused. Each flash starts a new 400 ms fade from 1 to 0
// that deletes itself when stopped and hides the flash at the end.
void CameraView::flashScreen()
{
    if (m_flash == nullptr) {
        m_flash = new QWidget(this);
        m_flash->setStyleSheet(QStringLiteral("background: white;"));
        m_flash->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* opacity = new QGraphicsOpacityEffect(m_flash);
        m_flash->setGraphicsEffect(opacity);
    }
    m_flash->setGeometry(rect());
    m_flash->show();
    m_flash->raise();
    auto* fade = new QPropertyAnimation(m_flash->graphicsEffect(), "opacity", m_flash);
    fade->setDuration(400);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, m_flash, &QWidget::hide);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tamblin::capture
