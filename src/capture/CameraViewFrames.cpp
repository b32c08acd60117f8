// The tablet's frame path: analysis, the live overlay and photos from frame
// copies.
#include "capture/CameraView.h"

#include "Engine/gl/HarrisView.h"
#include "capture/LiveView.h"
#include "capture/VisualAttitude.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/camera/CaptureSession.h"
#include "tracker/GrayConversion.h"
#include "tracker/OverlayData.h"
#include "tracker/Tracker.h"

#include <QColor>

#include <algorithm>
#include <filesystem>

namespace tamblin::capture {

namespace camera = platform::camera;

// Each camera frame goes through here on the main loop: size checks, optional tracking, display,
// the image limit, an optional photo and then the observer.
void CameraView::captureOutputDidOutputSampleBuffer(const camera::VideoFrame& frame)
{
    // The review is modal: a frame still on its way when it opened neither
    // moves the picture behind it nor becomes a photo.
    if (m_review) {
        return;
    }
    const int w = frame.width;
    const int h = frame.height;
    // The row padding: 1280 pixels in 5184-byte rows leave 5184 - 5120 = 64 extra bytes.
    m_nExtraBytes = frame.bytesPerRow - 4 * w;
    m_vW = w;
    m_vH = h;
    // A small frame is not shown or analysed; the preset is asked for again each time, but the log
    // line only appears while the preset still differs.
    if (w < 1280 || h < 720) {
        if (m_captureManager->sessionPreset() != camera::kPreset1280x720) {
            platform::log::info("capture: a " + std::to_string(w) + "x" + std::to_string(h)
                                + " frame came; asking the camera for 1280x720 and waiting for such frames");
        }
        m_captureManager->setSessionPreset(camera::kPreset1280x720);
        if (frameObserver) {
            frameObserver(frame);
        }
        return;
    }
    // A broken frame is dropped before the attitude is stored, and the observer never sees it.
    if (m_nExtraBytes < 0 || frame.bgra.size() < std::size_t(frame.bytesPerRow) * std::size_t(h)) {
        platform::log::warning("capture: a frame shorter than its size says was dropped");
        return;
    }
    // Stored before currentRotation, which prefers the frame's own attitude.
    m_frameAttitude = frame.attitude;
    const std::array<float, 9> rotation = currentRotation();
    const GyroData gyro = gyroDataFromRotation(rotation);
    // The tracker runs only while recording, with motionStatus 0 and m_bUseTracker set; otherwise
    // the overlay shows no reference and no features, and the corners clear.
    const bool analysing = isRecording && motionStatus == 0 && m_bUseTracker;
    if (analysing) {
        analyseFrame(frame, rotation);
    } else if (m_harrisView) {
        m_harrisView->m_bDisplayRef = false;
        m_harrisView->m_nbFeatures = 0;
    }
    if (!analysing) {
        m_liveView->setCorners({}, {});
    }
    // QImage wraps the bytes without owning them, so both branches copy before the frame buffer
    // goes away.
    if (ensureOverlay(w, h)) {
        m_harrisView->setImage(frame.bgra.data(), w, h, m_nExtraBytes);
        m_harrisView->drawView(m_orientation);
        const platform::gl::Frame shown = m_harrisView->frame();
        m_liveView->showImage(
            QImage(shown.rgba.data(), shown.width, shown.height, shown.width * 4, QImage::Format_RGBA8888).copy());
    } else {
        m_liveView->showImage(QImage(frame.bgra.data(), w, h, frame.bytesPerRow, QImage::Format_ARGB32).copy());
    }
    ++m_framesShown;
    // applyImageLimit is evaluated first, so the limit is checked on every shown frame, even when
    // no photo is wanted.
    if (applyImageLimit() && m_bGrabPicture) {
        queuePhoto(frame, gyro);
    }
    if (frameObserver) {
        frameObserver(frame);
    }
}

void CameraView::analyseFrame(const camera::VideoFrame& frame, const std::array<float, 9>& rotation)
{
    const int w = frame.width;
    const int h = frame.height;
    // The gray buffer is reallocated only when the pixel count changes.
    if (m_grayBuffer.size() != std::size_t(w) * std::size_t(h)) {
        m_grayBuffer.assign(std::size_t(w) * std::size_t(h), 0);
    }
    // The tracker reads tight rows; a padded frame is packed first.
    const std::uint8_t* bgra = frame.bgra.data();
    std::vector<std::uint8_t> packed;
    // With 64 extra bytes on a 1280-wide frame, each row's 5120 bytes are copied and the 64 are
    // dropped; the packed copy lives only for this call.
    if (m_nExtraBytes > 0) {
        packed.resize(std::size_t(w) * std::size_t(h) * 4);
        for (int y = 0; y < h; ++y) {
            std::copy_n(bgra + std::size_t(y) * std::size_t(frame.bytesPerRow), std::size_t(w) * 4,
                        packed.data() + std::size_t(y) * std::size_t(w) * 4);
        }
        bgra = packed.data();
    }
    tracker::frameToGray(bgra, m_grayBuffer.data(), w, h);
    // The tracker is created on the first analysed frame and kept for the screen's life.
    if (!m_tracker) {
        m_tracker = std::make_unique<tracker::Tracker>();
    }
    // A camera without motion sensor: the turn of the view is read from the
    // pictures, so that the tracker measures parallax as with a device's
    // attitude. The photos' metadata still says the attitude is absent.
    std::array<float, 9> seen = rotation;
    if (isNoRotation(rotation)) {
        // Built once, with the focal length of the tracker's intrinsics.
        if (!m_visualAttitude) {
            m_visualAttitude = std::make_unique<VisualAttitude>(m_tracker->intrinsics().focal);
        }
        seen = m_visualAttitude->update(bgra, w, h, w * 4);
    }
    // Gets the pending photo request; the request is then replaced by the key-frame result, so on
    // this path a photo is taken only on a key frame, in this same call through queuePhoto.
    const tracker::TrackerStatus status = m_tracker->processFrame(bgra, m_grayBuffer.data(), w, h, seen, m_bGrabPicture);
    const bool keyFrame = status == tracker::TS_OK_KEYFRAME;
    if (m_harrisView) {
        if (keyFrame) {
            // The reference image takes the original padded bytes, with the padding passed along,
            // not the packed copy.
            m_harrisView->setRefImage(frame.bgra.data(), w, h, m_nExtraBytes);
        }
        // The reference shows for a status from 6 to 12, both included.
        m_harrisView->m_bDisplayRef = status >= 6 && status <= 12;
    }
    m_bGrabPicture = keyFrame;
    showCorners(w, h);
    copyOverlay(keyFrame);
}

void CameraView::showCorners(int width, int height)
{
    // Features are flat x, y pairs and colours four floats per feature: 6 feature floats with 8
    // colour floats give three corners, the third one green.
    const auto features = m_tracker->features();
    const auto colours = m_tracker->featuresColor();
    std::vector<LiveView::Corner> corners;
    corners.reserve(features.size() / 2);
    for (std::size_t i = 0; i + 1 < features.size(); i += 2) {
        QColor colour(Qt::green);
        if (colours.size() >= (i / 2 + 1) * 4) {
            const float* c = colours.data() + (i / 2) * 4;
            colour = QColor::fromRgbF(std::clamp(c[0], 0.0f, 1.0f), std::clamp(c[1], 0.0f, 1.0f), std::clamp(c[2], 0.0f, 1.0f));
        }
        corners.push_back({QPointF(features[i], features[i + 1]), colour});
    }
    m_liveView->setCorners(std::move(corners), QSize(width, height));
}

bool CameraView::ensureOverlay(int width, int height)
{
    if (!m_env.liveOverlay || m_overlayUnavailable) {
        return false;
    }
    // The overlay draws at the frame's proportions, so that the screen can
    // show it letterboxed instead of stretched.
    const int overlayWidth = 1024;
    // A 1280 x 720 frame gives 1024 * 720 / 1280 = 576; the max calls keep zero sizes from
    // dividing or giving a zero height.
    const int overlayHeight = std::max(1, overlayWidth * height / std::max(1, width));
    // The view is kept while the frames' proportions hold and rebuilt when they change.
    if (m_harrisView && m_harrisView->m_nScreenWidth == overlayWidth && m_harrisView->m_nScreenHeight == overlayHeight) {
        return true;
    }
    m_harrisView = engine::HarrisView::initWithFrame(overlayWidth, overlayHeight, 256, 192);
    if (!m_harrisView) {
        // After one failure the overlay is never tried again for this screen.
        m_overlayUnavailable = true;
        platform::log::warning("capture overlay: no GL context, frames are shown without it");
    }
    return m_harrisView != nullptr;
}

void CameraView::copyOverlay(bool keyFrame)
{
    const tracker::CameraPath& path = m_tracker->keyFrames();
    // Snapshots are taken only on key frames; m_overlay must exist here, and the normalisation is
    // kept on the screen too.
    if (keyFrame && path.size() > 0) {
        tracker::takeOverlaySnapshot(m_tracker->tracks(), path, *m_overlay);
        m_scale = m_overlay->normalisation.scale;
        m_avg = {m_overlay->normalisation.avg[0], m_overlay->normalisation.avg[1], m_overlay->normalisation.avg[2]};
    }
    if (!m_harrisView) {
        return;
    }
    engine::HarrisView& view = *m_harrisView;
    const auto features = m_tracker->features();
    const auto colours = m_tracker->featuresColor();
    view.m_features.assign(features.begin(), features.end());
    view.m_featuresColor.assign(colours.begin(), colours.end());
    view.m_nbFeatures = m_tracker->nbFeatures();
    if (keyFrame && path.size() > 0) {
        view.m_3DPoints = m_overlay->points;
        // Points take six floats each and camera centres three.
        view.m_nb3DPoints = int(m_overlay->points.size() / 6);
        view.m_camerasCenters = m_overlay->centres;
        view.m_camerasRotWorld = m_overlay->rotations;
        view.m_nbCameras = int(m_overlay->centres.size() / 3);
    }
    // The live position moves on every frame once a key frame exists, normalised by the last
    // snapshot.
    if (path.size() > 0) {
        const tracker::Vec3 position = tracker::overlayPosition(m_tracker->currentCentre(), m_overlay->normalisation);
        view.m_currentPosition = {position[0], position[1], position[2]};
    }
    const std::array<float, 9> rotation = currentRotation();
    std::copy(rotation.begin(), rotation.end(), view.m_currentRotation.begin());
    if (m_frameAttitude) {
        view.yaw_pitch_roll = {float(m_frameAttitude->yaw), float(m_frameAttitude->pitch), float(m_frameAttitude->roll)};
    }
}

void CameraView::queuePhoto(const camera::VideoFrame& frame, const GyroData& gyro)
{
    if (m_harrisView) {
        m_harrisView->flash();
    }
    m_bGrabPicture = false;
    // A retake overwrites the attitude at its index; any other photo appends one.
    if (reviewCapture && reviewCaptureIndex >= 0 && std::size_t(reviewCaptureIndex) < m_allGyroData.size()) {
        m_allGyroData[std::size_t(reviewCaptureIndex)] = gyro;
    } else {
        m_allGyroData.push_back(gyro);
    }
    m_bIsCapturing = true;
    if (reviewCapture) {
        // A retake leaves the count unchanged overall: with 5 photos, a retake of index 2 goes 5
        // -> 4 -> 5 and writes index 2, while a new photo gets index 5 and the count becomes 6.
        m_numberOfPictures -= 1;
    }
    const int index = reviewCapture ? reviewCaptureIndex : m_numberOfPictures;
    // A photo is the full picture, not the tracker's fitted copy of it.
    const camera::VideoFrame& picture = frame.fullResolution ? *frame.fullResolution : frame;
    FrameCopy copy;
    copy.index = index;
    copy.retake = reviewCapture;
    copy.width = picture.width;
    copy.height = picture.height;
    copy.bytesPerRow = picture.bytesPerRow;
    copy.path = photoFilePath(m_env.documents, projectName, index, newPhotoUuid());
    copy.bgra = picture.bgra;
    platform::log::info("Photo requested: " + copy.path);
    // The writer encodes on its own thread; the results come back through takeWrittenPhotos.
    m_writer->enqueue(std::move(copy), PhotoWriter::Settings{projectFolder(), m_stripHeight, kTabletIconSide});
    ++m_photosInFlight;
    m_numberOfPictures += 1;
    m_buttonReview->setEnabled(true);
}

void CameraView::takeWrittenPhotos()
{
    for (WrittenPhoto& photo : m_writer->takeWritten()) {
        applyWrittenPhoto(std::move(photo));
    }
}

void CameraView::applyWrittenPhoto(WrittenPhoto photo)
{
    // Photos are still being captured while any are in flight.
    --m_photosInFlight;
    m_bIsCapturing = m_photosInFlight > 0;
    if (photo.error) {
        // Its attitude is the oldest of those still waiting for their photo.
        photoFailed(photo.retake ? -1 : int(m_allGyroData.size()) - m_photosInFlight - 1, *photo.error);
        if (photo.retake) {
            leaveRetakeAndReview();
        }
        return;
    }
    if (!photo.retake) {
        setPhotoCountText(photo.index + 1);
        m_statusLabel->show();
    }
    storePreviews(photo.previews, photo.index, photo.retake);
    if (photo.retake) {
        const std::size_t at = std::size_t(photo.index);
        // The old file's entry is erased only when its removal succeeds; otherwise it stays and
        // the new path is inserted in front of it, or at the end when the index is past it.
        if (at < filePathArray.size()) {
            std::error_code error;
            if (std::filesystem::remove(filePathArray[at], error)) {
                filePathArray.erase(filePathArray.begin() + std::ptrdiff_t(at));
            }
        }
        filePathArray.insert(filePathArray.begin() + std::ptrdiff_t(std::min(at, filePathArray.size())), photo.path);
        leaveRetakeAndReview();
    } else {
        filePathArray.push_back(photo.path);
    }
}

void CameraView::photoFailed(int position, const std::string& reason)
{
    // The photo was counted when it was requested; without its file it must
    // leave the count and its attitude must not stand in "metadata".
    if (position >= 0 && std::size_t(position) < m_allGyroData.size()) {
        // Both the attitude and the count drop, so "metadata" and the photo files stay matched.
        m_allGyroData.erase(m_allGyroData.begin() + position);
        m_numberOfPictures = std::max(0, m_numberOfPictures - 1);
    }
    // With no photos left there is nothing to review.
    if (m_numberOfPictures == 0) {
        m_buttonReview->setEnabled(false);
    }
    showAlert("Photo Not Saved", "The photo could not be written: " + reason);
}

// Ends a retake, whether it succeeded or failed, and goes back to the review.
void CameraView::leaveRetakeAndReview()
{
    reviewCapture = false;
    reviewCaptureIndex = -1;
    m_statusLabel->show();
    m_buttonThv->show();
    m_buttonReview->show();
    presentReview();
}

} // namespace tamblin::capture
