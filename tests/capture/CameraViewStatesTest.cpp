// The screen's modes as a person meets them: the automatic switch, the
// review as a modal step, the application going away and coming back, and
// what a camera failure says.
#include "CaptureScreenFixture.h"
#include "platform/Notifications.h"
#include "platform/camera/CaptureSession.h"

#include <QApplication>
#include <QKeyEvent>

namespace tamblin::capture::test {
namespace {

using CaptureStates = CaptureScreenTest;

// The automatic switch is shown and on only for the tablet, and the switch always agrees with
// m_bUseTracker. After the tracker is turned off, Init puts it back to that default.
TEST_F(CaptureStates, TheAutomaticSwitchIsShownAndOnWhereTheTrackerTakesThePhotos)
{
    for (const bool tablet : {true, false}) {
        CameraView& view = open(tablet);
        EXPECT_EQ(view.isAutomaticSwitchShown(), tablet);
        EXPECT_EQ(view.isAutomaticSwitchOn() && view.m_bUseTracker, tablet) << "the switch says what the screen does";
        view.setAutomatic(false);
        EXPECT_FALSE(view.m_bUseTracker);
        view.Init();
        EXPECT_EQ(view.m_bUseTracker, tablet) << "each session starts automatic";
    }
}

// While the review is open the capture session is stopped, and every shutter path is ignored:
// volume key, space key, direct call, tap and sample buffer. Closing the review restarts the
// session and the keys work again.
TEST_F(CaptureStates, TheReviewRestsTheCameraAndTheShutterUntilItClosesTowardTheCamera)
{
    for (const bool tablet : {true, false}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        CameraView& view = open(tablet);
        if (tablet) {
            // The tablet takes its photo from a video frame, the handset from a still.
            takeFramePhoto(qRgb(200, 0, 0));
        } else {
            takeStill(Qt::red);
        }
        view.waitForPhotos();
        platform::camera::CaptureSession& session = *view.captureManager().session();
        session.startRunning();
        view.Finish();
        ASSERT_NE(view.review(), nullptr);
        EXPECT_FALSE(session.isRunning());

        // Every shutter there is, pressed behind the review.
        stills->setStill(jpegOf(Qt::blue, 160, 120));
        // 200 ms is past the short wait before the volume keys listen, so the press below is
        // refused by the review, not by that wait.
        loop.advance(std::chrono::milliseconds(200));
        view.volumeKeyPressed(true);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(&view, &space);
        view.takeStillImage();
        view.touchesEnded(QPoint(300, 200), 1);
        view.captureOutputDidOutputSampleBuffer(flatFrame(qRgb(0, 0, 200)));
        view.waitForPhotos();
        EXPECT_FALSE(view.m_bIsCapturing);
        EXPECT_EQ(view.m_numberOfPictures, 1);
        EXPECT_EQ(view.filePathArray.size(), 1u);
        EXPECT_EQ(view.resizedReviewImageArray.size(), 1u);

        view.captureReviewCntrlDidClose(*view.review());
        EXPECT_TRUE(session.isRunning()) << "back at the camera, the session runs again";
        loop.advance(std::chrono::milliseconds(200));
        // On the tablet a key press only requests a photo from the next frame, so m_bGrabPicture
        // is checked. On the handset the still is taken and written at once.
        if (tablet) {
            view.volumeKeyPressed(true);
            EXPECT_TRUE(view.m_bGrabPicture) << "and the keys take photos again";
        } else {
            view.volumeKeyPressed(true);
            waitUntilWritten();
            EXPECT_EQ(view.m_numberOfPictures, 2) << "and the keys take photos again";
        }
        // Stops the session that was started by hand before the next iteration opens a new view.
        session.stopRunning();
    }
}

// Resigning active stops the volume listener, and becoming active again restarts it, but only
// while the screen is shown. After viewWillDisappear, and after the screen is destroyed, these
// notifications must no longer reach it.
TEST_F(CaptureStates, TheApplicationsStateChangesReachTheShutterKeysWhileTheScreenIsShown)
{
    CameraView& view = open(false);
    platform::NotificationCenter& centre = platform::NotificationCenter::shared();
    VolumeShutter& keys = view.volumeShutter();
    ASSERT_TRUE(keys.isListening());
    centre.post(platform::kApplicationWillResignActive);
    EXPECT_FALSE(keys.isListening());
    centre.post(platform::kApplicationWillEnterForeground);
    centre.post(platform::kApplicationDidBecomeActive);
    EXPECT_TRUE(keys.isListening());

    view.viewWillDisappear();
    centre.post(platform::kApplicationWillResignActive);
    EXPECT_TRUE(keys.isListening()) << "a screen that has gone is not told";
    screen.reset();
    centre.post(platform::kApplicationDidBecomeActive); // nobody left to tell
}

// When locking the device fails during tap-to-focus, an alert shows whose title and message are
// the two strings of the CameraError, with a single OK button.
TEST_F(CaptureStates, ACameraFailureIsTitledWithWhatFailedAndSaysWhy)
{
    CameraView& view = open(false, 1);
    view.resize(320, 480);
    view.captureManager().videoInput()->device()->failNextLocks(
        platform::camera::CameraError{-11852, "Focus could not be set", "the camera is in use by another program"});
    view.tapToAutoFocus(QPointF(160, 240));
    // The alert arrives through the fixture's loop, so pending work is run before checking.
    loop.runPending();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.title, "Focus could not be set");
    EXPECT_EQ(alerts.shown()[0].alert.message, "the camera is in use by another program");
    EXPECT_EQ(alerts.shown()[0].alert.buttons, std::vector<std::string>{"OK"});
}

} // namespace
} // namespace tamblin::capture::test
