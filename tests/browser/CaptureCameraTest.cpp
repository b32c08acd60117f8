/*
 * Drives the window's capture screen against the camera named in TAMBLIN_CAMERA, using a Qt run
 * loop and alerts that are recorded rather than shown. Each test sets the variable, builds a
 * tablet controller, installs the real capture screen and opens the camera view. It then pumps the
 * loop with runUntil until an alert or the no-camera panel appears. TearDown destroys the
 * controller first, while the shared loop and alerts it was built with are still registered.
 */
#include "BrowserFixture.h"
#include "browser/CaptureScreenAdapter.h"
#include "browser/MainTamblinView.h"
#include "capture/CameraView.h"
#include "platform/Alerts.h"
#include "platform/qt/QtRunLoop.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tamblin::browser {
namespace {

// The window's capture screen over the camera TAMBLIN_CAMERA names.
class CaptureCamera : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::setMain(&loop);
        platform::Alerts::setShared(&alerts);
        fixture.store.setFirstCapture(false);
    }
    void TearDown() override
    {
        controller.reset();
        unsetenv("TAMBLIN_CAMERA");
        platform::Alerts::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
    }
    capture::CameraView* openCapture(const char* camera)
    {
        // The variable is set before the controller is built and the camera view opened, so that
        // view sees the requested camera.
        setenv("TAMBLIN_CAMERA", camera, 1);
        controller = fixture.makeController(true, 3);
        controller->setCaptureScreen(makeCaptureScreen(*controller));
        controller->GoToCameraView();
        // Returns null when the visible child screen is not a CameraView; each test asserts on
        // that before using it.
        return dynamic_cast<capture::CameraView*>(controller->visibleChildScreen());
    }
    QWidget* noCameraPanel(capture::CameraView& view) const
    {
        auto* panel = view.findChild<QWidget*>(QStringLiteral("noCameraPanel"));
        // Gives the panel only while it is not hidden, so null means "absent or hidden"; the tests
        // poll until it becomes non-null.
        return panel != nullptr && !panel->isHidden() ? panel : nullptr;
    }

    test::BrowserFixture fixture;
    platform::QtRunLoop loop;
    platform::RecordingAlerts alerts;
    std::unique_ptr<MainTamblinView> controller;
};

// The camera road on GStreamer's test pattern: the same pipeline as a V4L2
// camera, stopping after 300 frames (10 s) as an unplugged camera does.
TEST_F(CaptureCamera, TheCameraFilmsAndItsLossAlertsAndKeepsThePhotos)
{
    capture::CameraView* view = openCapture("test-pattern:300");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(noCameraPanel(*view), nullptr);
    int frames = 0;
    // Called once per frame. On the second frame it switches to manual mode and records, which
    // should leave exactly one photo in filePathArray.
    view->frameObserver = [&frames, view](const platform::camera::VideoFrame& frame) {
        ++frames;
        EXPECT_EQ(frame.width, 1280);
        if (frames == 2) {
            view->setAutomatic(false); // manual mode: this frame becomes a photo
            view->recordVideo();
        }
    };
    // Pumps the loop for up to 30000 ms until the first alert, which comes when the pattern stops
    // after its 300 frames.
    ASSERT_TRUE(test::runUntil([this] { return !alerts.shown().empty(); }, 30000)) << frames << " frames, no alert";
    // Waits for photo writing to finish before the file list and file sizes are checked.
    view->waitForPhotos();
    EXPECT_GE(frames, 2) << alerts.shown().front().alert.title;
    EXPECT_EQ(alerts.shown().front().alert.title.rfind("The camera stopped: ", 0), 0u) << alerts.shown().front().alert.title;
    EXPECT_EQ(view->filePathArray.size(), 1u);
    EXPECT_TRUE(std::all_of(view->filePathArray.begin(), view->filePathArray.end(),
                            [](const std::string& path) { return std::filesystem::file_size(path) > 0; }));
    ASSERT_TRUE(test::runUntil([&] { return noCameraPanel(*view) != nullptr; }, 5000));
    EXPECT_TRUE(noCameraPanel(*view)->findChild<QLabel*>()->text().startsWith("The camera stopped"));
}

TEST_F(CaptureCamera, WithoutACameraTheScreenSaysSoInsteadOfFilming)
{
    capture::CameraView* view = openCapture("none");
    ASSERT_NE(view, nullptr);
    int frames = 0;
    view->frameObserver = [&frames](const platform::camera::VideoFrame&) { ++frames; };
    ASSERT_TRUE(test::runUntil([&] { return noCameraPanel(*view) != nullptr; }, 5000));
    EXPECT_TRUE(noCameraPanel(*view)->findChild<QLabel*>()->text().startsWith("No camera found."));
    // The predicate is never true, so this only runs the loop for 300 ms, giving any stray frame
    // time to arrive before frames is checked.
    test::runUntil([] { return false; }, 300);
    EXPECT_EQ(frames, 0);
}

} // namespace
} // namespace tamblin::browser
