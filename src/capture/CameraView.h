#pragma once

#include "capture/AVCamCaptureManager.h"
#include "capture/AVCamPreviewView.h"
#include "capture/CameraViewDelegate.h"
#include "capture/CaptureCancelPopOver.h"
#include "capture/CaptureGeometry.h"
#include "capture/CaptureReviewCntrl.h"
#include "capture/GyroData.h"
#include "capture/PhotoWriter.h"
#include "capture/VolumeShutter.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace tamblin::engine {
class HarrisView;
}
namespace tamblin::platform {
class RunLoop;
}
namespace tamblin::platform::camera {
class MotionManager;
class VideoDataOutput;
} // namespace tamblin::platform::camera
namespace tamblin::storage {
class CoreObj;
}
namespace tamblin::tracker {
class Tracker;
struct OverlaySnapshot;
} // namespace tamblin::tracker

namespace tamblin::capture {

class LiveView;
class VisualAttitude;

// The capture screen. One visit is one capture session filling one new
// project folder with up to 40 photos, "icon.jpg" and, at the end,
// "metadata". Tablets take photos from the live frames (the tracker decides
// in automatic mode); handsets take stills scaled down by 1.6.
//
// Threads: everything here runs on the main run loop except the photo
// writer, which encodes and writes tablet photos on its own thread and hands
// the results back through the loop.
class CameraView final : public QWidget,
                         public AVCamCaptureManagerDelegate,
                         public AVCamPreviewViewDelegate,
                         public CaptureReviewCntrlDelegate,
                         public CaptureCancelPopOverDelegate {
public:
    static constexpr int kMaxPictures = 40;
    static constexpr int kWarnAtPictures = 29;

    struct Environment {
        platform::RunLoop* runLoop = nullptr; // the main loop
        platform::camera::DeviceRegistry* devices = nullptr;
        platform::camera::MotionManager* motion = nullptr; // none: attitudes come from the frames only
        storage::CoreObj* store = nullptr;
        std::string documents; // project folders live here
        bool tablet = true;
        // The interface orientation the status bar reports.
        std::function<int()> statusBarOrientation;
        // The live overlay draws with GL; off, the frame is shown as it came.
        bool liveOverlay = true;
        // Off in tests that hand frames in themselves.
        bool startSession = true;
        // The name of the first session's project (a time-based name when empty).
        std::string firstProjectName;
    };

    // nibName: "CameraView" (tablet) or "CameraView-IPhone" (handset).
    CameraView(const QString& nibName, Environment environment, QWidget* parent = nullptr);
    ~CameraView() override;

    void setDelegate(CameraViewDelegate* delegate) { m_delegate = delegate; }

    // Session start and reset.
    void Init();
    void ResetRecording();

    // Appearing and disappearing, rotation.
    void viewDidAppear();
    void viewWillDisappear();
    void willRotateToInterfaceOrientation(int orientation);
    void didRotateFromInterfaceOrientation();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillEnterForeground();

    // Photos.
    void captureOutputDidOutputSampleBuffer(const platform::camera::VideoFrame& frame);
    // The handset's plain preview: one camera frame shown as it came.
    void showPreviewFrame(const platform::camera::VideoFrame& frame);
    void touchesEnded(QPoint location, int touches);
    void takeStillImage();
    void tryStillCapture();
    void volumeKeyPressed(bool up);
    void recordVideo();
    void switchValueChanged(bool automatic);
    // Turns the automatic switch, and the mode with it.
    void setAutomatic(bool automatic);
    bool isAutomaticSwitchShown() const;
    bool isAutomaticSwitchOn() const;
    // Every tablet photo queued so far is on disk and in the lists.
    void waitForPhotos();

    // Capture manager callbacks (any thread; handled on the main loop).
    void captureStillImageFinished(const QImage& image) override;
    void captureStillImageFailedWithError(const platform::camera::CameraError& error) override;
    void captureManagerDidFailWithError(AVCamCaptureManager& manager, const platform::camera::CameraError& error) override;

    // Leaving, review and finishing.
    void GoBack();
    void Finish();
    void captureReviewCntrlDidClose(CaptureReviewCntrl& review) override;
    void didFinishCapture(CaptureReviewCntrl& review) override;
    void deleteButtonTappedInViewController(CaptureReviewCntrl& review, int index) override;
    void retakeButtonTappedInViewController(CaptureReviewCntrl& review, int index) override;
    void didPressHome() override;
    void didPressRestart() override;
    void didCancelPopup() override;
    void didPressFinish();
    void WriteMetadata();
    std::string GetQuaternion(int index) const;
    // The handset's action sheet choices.
    void returnToHomeScreen();
    void restartCapture();

    // The thumbnail strip.
    void ToggleTHV();
    void thumbnailViewTapped(int tag);
    void thumbnailDeleteViewTapped(int tag);
    void layoutScrollImages();
    void _updateScrollView(QRect rect);

    // Focus and exposure.
    void tapToAutoFocus(QPointF point);
    void tapToExpose(platform::camera::Point point) override;
    void tapToFocus(platform::camera::Point point) override;
    void tapToExposeIpad(QPointF point);
    void resetFocusAndExpose() override;
    PointF convertToPointOfInterestFromViewCoordinates(QPointF point) const;
    void drawExposeBoxAtPointOfInterest(QPointF point);

    // State, named as the screen's fields.
    std::vector<GyroData> m_allGyroData;
    std::vector<std::string> filePathArray;
    std::vector<QImage> resizedImageArray;
    std::vector<QImage> resizedReviewImageArray;
    std::vector<int> imageOrientationArray;
    int m_numberOfPictures = 0;
    bool isRecording = true;
    bool m_bWasRecording = true;
    bool m_bGrabPicture = false;
    bool m_bIsCapturing = false;
    bool m_bUseTracker = false;
    int motionStatus = 0;
    bool reviewCapture = false;
    int reviewCaptureIndex = -1;
    bool visible = false;
    int m_vW = 0;
    int m_vH = 0;
    int m_nExtraBytes = 0;
    int m_orientation = 3;
    int m_nThvX = 0;
    QPointer<QWidget> thumbnailSelected;
    std::string projectName;
    float m_scale = 1;
    std::array<float, 3> m_avg{0, 0, 0};

    // For the owner and for tests.
    bool isTablet() const { return m_env.tablet; }
    std::string projectFolder() const;
    int stripHeight() const { return m_stripHeight; }
    int thumbnailSide() const { return m_stripHeight - 10; }
    CaptureReviewCntrl* review() const { return m_review; }
    CaptureCancelPopOver* popup() const { return m_popup; }
    bool isActionSheetShowing() const { return m_actionSheetShowing; }
    const std::vector<QWidget*> thumbnailViews() const;
    QScrollArea* strip() const { return m_strip; }
    bool isStripShowing() const { return m_stripShowing; }
    QPushButton* stripButton() const { return m_buttonThv; }
    QPushButton* reviewButton() const { return m_buttonReview; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* noPicturesImage() const { return m_imageViewNoPics; }
    QLabel* exposeBox() const { return m_exposeBox; }
    LiveView* liveView() const { return m_liveView; }
    engine::HarrisView* harrisView() const { return m_harrisView.get(); }
    tracker::Tracker* trackerForOverlay() const { return m_tracker.get(); }
    AVCamCaptureManager& captureManager() { return *m_captureManager; }
    VolumeShutter& volumeShutter() { return *m_volume; }
    // Frames shown since creation.
    std::size_t framesShown() const { return m_framesShown; }
    // Told of every camera frame after the screen has handled it.
    std::function<void(const platform::camera::VideoFrame&)> frameObserver;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Creation.
    void buildWidgets();
    void setUpCamera();
    void layoutForOrientation();
    // Attitude of the moment: the frame's own when it carries one, else the
    // motion sensor's latest sample.
    GyroData currentGyroData() const;
    std::array<float, 9> currentRotation() const;
    // The image limit: false (with the alert) when nothing may be taken.
    bool applyImageLimit();
    // Tablet frame path.
    void analyseFrame(const platform::camera::VideoFrame& frame, const std::array<float, 9>& rotation);
    void copyOverlay(bool keyFrame);
    void showCorners(int width, int height);
    // The GL overlay at the proportions of width x height frames; false
    // when there is none.
    bool ensureOverlay(int width, int height);
    void queuePhoto(const platform::camera::VideoFrame& frame, const GyroData& gyro);
    void takeWrittenPhotos();
    void applyWrittenPhoto(WrittenPhoto photo);
    void photoFailed(int position, const std::string& reason);
    void leaveRetakeAndReview();
    // Handset.
    void handsetStillFinished(const QImage& image);
    void handsetStillFailed(const platform::camera::CameraError& error);
    void flashScreen();
    void resetFocusAndExposeBox();
    // Photo bookkeeping shared by both devices.
    void storePreviews(const PhotoPreviews& previews, int index, bool retake);
    void removePhotoAt(int index);
    void setPhotoCountText(int count);
    // Strip.
    void addThumbnailView(const QImage& thumbnail, int tag);
    void makeThumbnailView(const QImage& thumbnail, int tag, int x);
    void removeAllThumbnailViews();
    void showStripButtonImage(const QImage& thumbnail);
    void clearStripButton();
    // Review.
    void presentReview();
    void dismissReview();
    void stopCaptureAndMotion();
    void showAlert(const std::string& title, const std::string& message);
    // The review is modal: the session and the shutter keys rest behind it
    // as they do while the screen is away, and come back when it closes
    // toward the camera.
    void pauseForReview();
    void resumeAfterReview();
    void armShutterKeys();
    // The application's resign-active, become-active and enter-foreground
    // notifications reach the handlers while the screen is shown.
    void observeApplication();
    void stopObservingApplication();
    // Runs on the main loop later, unless this screen is gone by then.
    void later(std::function<void()> task);

    Environment m_env;
    QString m_nibName;
    CameraViewDelegate* m_delegate = nullptr;
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<AVCamCaptureManager> m_captureManager;
    std::shared_ptr<platform::camera::VideoDataOutput> m_videoOutput;
    std::unique_ptr<PhotoWriter> m_writer;
    std::unique_ptr<VolumeShutter> m_volume;
    std::unique_ptr<engine::HarrisView> m_harrisView;
    bool m_overlayUnavailable = false;
    std::unique_ptr<tracker::Tracker> m_tracker;
    std::unique_ptr<VisualAttitude> m_visualAttitude;
    std::unique_ptr<tracker::OverlaySnapshot> m_overlay;
    std::vector<std::uint8_t> m_grayBuffer;
    std::optional<platform::camera::Attitude> m_frameAttitude;
    // Tablet photos queued and not yet back from the writer; their attitudes
    // are the last ones of m_allGyroData.
    int m_photosInFlight = 0;
    std::vector<std::uint64_t> m_applicationObservers;
    // The session was running when the review opened.
    bool m_sessionPausedByReview = false;
    // The file the handset's still in progress goes to.
    std::string m_pendingStillPath;
    std::size_t m_framesShown = 0;
    int m_stripHeight = 110;
    bool m_stripShowing = false;
    bool m_actionSheetShowing = false;

    LiveView* m_liveView = nullptr;
    QWidget* m_toolbar = nullptr;
    QPushButton* m_buttonBack = nullptr;
    QPushButton* m_buttonRecord = nullptr;
    QCheckBox* m_switchAuto = nullptr;
    QPushButton* m_buttonReview = nullptr;
    QPushButton* m_buttonThv = nullptr;
    QPushButton* m_buttonShutter = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_borderImage = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_errorBorder = nullptr;
    QScrollArea* m_strip = nullptr;
    QWidget* m_stripContent = nullptr;
    QLabel* m_stripBackground = nullptr;
    QLabel* m_imageViewNoPics = nullptr;
    QLabel* m_exposeBox = nullptr;
    QGraphicsOpacityEffect* m_exposeOpacity = nullptr;
    QPointer<QPropertyAnimation> m_exposeAnimation;
    QWidget* m_flash = nullptr;
    QPointer<CaptureReviewCntrl> m_review;
    CaptureCancelPopOver* m_popup = nullptr;
};

} // namespace tamblin::capture
