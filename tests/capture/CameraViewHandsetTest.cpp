/*
 * Checks the handset capture screen, the one opened with open(false), where photos come from the
 * still path and the volume keys act as the shutter. Each test opens a view from the shared
 * fixture and feeds it stills through takeStill or stills->setStill. It then reads the view's
 * parallel lists (file paths, review images, thumbnails, gyro data, orientations) alongside the
 * files written to the project folder. Several tests drive the review and alert flows directly, so
 * Finish must come before a retake, and waitUntilWritten must come before a count is checked.
 */
#include "CaptureScreenFixture.h"

#include <QImageReader>

namespace tamblin::capture::test {
namespace {

namespace fs = std::filesystem;

using CaptureHandset = CaptureScreenTest;

// Decodes the whole file only to read its pixel size. A file that fails to decode gives the size
// of a null image, which never equals the sizes expected below.
QSize fileSize(const std::string& path) { return QImageReader(QString::fromStdString(path)).read().size(); }

// An 800x600 still is written at 800/1.6 by 600/1.6 = 500x375. The review copy is 200 wide at the
// same 4:3 shape (200x150), and the strip thumbnail is a 60x60 square. The loop repeats this for
// orientations 1 and 3, so the scale must not depend on how the handset is held.
TEST_F(CaptureHandset, StillsAreScaledByOnePointSix)
{
    for (const int orientation : {1, 3}) {
        CameraView& view = open(false, orientation);
        takeStill(Qt::darkGreen, 800, 600);
        // ASSERT ends the test here, because the lists below are indexed at 0 and need exactly one
        // photo.
        ASSERT_EQ(view.m_numberOfPictures, 1) << orientation;
        EXPECT_EQ(fileSize(view.filePathArray[0]), QSize(500, 375)) << orientation;
        EXPECT_NE(view.filePathArray[0].find("/image_00_"), std::string::npos);
        EXPECT_EQ(view.resizedReviewImageArray[0].size(), QSize(200, 150)) << orientation;
        EXPECT_EQ(view.resizedImageArray[0].size(), QSize(60, 60));
        // 73x73 is the handset icon size, the same one CaptureGeometryTest pairs with a 70-high
        // strip.
        EXPECT_EQ(fileSize(folder() + "/icon.jpg"), QSize(73, 73));
        // The handset status reads the count over the 40-photo limit.
        EXPECT_EQ(view.statusLabel()->text(), "1/40");
    }
}

// Each volume press takes one photo and the volume change it causes is undone. Presses are ignored
// for a short while after one, and entirely once the screen has disappeared.
TEST_F(CaptureHandset, VolumeKeysAreTheShutterOnePhotoPerPress)
{
    CameraView& view = open(false);
    VolumeShutter& volume = view.volumeShutter();
    const float launch = volume.outputVolume();
    stills->setStill(jpegOf(Qt::red, 160, 120));
    view.volumeKeyPressed(true);
    EXPECT_EQ(volume.outputVolume(), launch) << "the volume is put back";
    view.volumeKeyPressed(false); // within 0.1 s: not listening yet
    waitUntilWritten();
    EXPECT_EQ(view.m_numberOfPictures, 1);
    // After 100 ms on the fixture's loop the keys listen again, so this second press counts.
    loop.advance(std::chrono::milliseconds(100));
    view.volumeKeyPressed(false);
    waitUntilWritten();
    EXPECT_EQ(view.m_numberOfPictures, 2);
    EXPECT_EQ(volume.outputVolume(), launch);
    // Once the screen has disappeared, a press must start no capture at all, even after the
    // listening delay has passed.
    view.viewWillDisappear();
    loop.advance(std::chrono::milliseconds(100));
    view.volumeKeyPressed(true);
    EXPECT_FALSE(view.m_bIsCapturing) << "a screen that has gone takes no photo";
    EXPECT_EQ(view.m_numberOfPictures, 2);
}

// Three stills are taken, then photo 1 is retaken from the review. The count stays 3 and the old
// file is removed. The new file is numbered 02 rather than the retaken index 01.
TEST_F(CaptureHandset, RetakeNumbersTheNewFileByTheCountAndKeepsTheLength)
{
    CameraView& view = open(false);
    for (const QColor colour : {Qt::red, Qt::green, Qt::blue}) {
        takeStill(colour);
    }
    const std::string old = view.filePathArray[1];
    view.Finish();
    // Finish opens the review, which the retake call takes as its argument.
    view.retakeButtonTappedInViewController(*view.review(), 1);
    takeStill(Qt::yellow);
    EXPECT_EQ(view.m_numberOfPictures, 3);
    EXPECT_EQ(view.filePathArray.size(), 3u);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_NE(view.filePathArray[1].find("/image_02_"), std::string::npos) << view.filePathArray[1];
    // Yellow is full red plus full green, so high red and green at (100, 75), the middle of the
    // 200x150 review image, show that the retake filled slot 1.
    const QRgb middle = view.resizedReviewImageArray[1].pixel(100, 75);
    EXPECT_GT(qRed(middle), 200);
    EXPECT_GT(qGreen(middle), 200);
    // After the retake the review is open again and the retake flag is cleared.
    EXPECT_NE(view.review(), nullptr);
    EXPECT_FALSE(view.reviewCapture);
}

// A still that never arrives raises "Photo Not Saved" and leaves every list and the status at the
// first photo. It does not block the next shutter press.
TEST_F(CaptureHandset, ACameraThatFailsIsReportedAndTheShutterWorksAgain)
{
    CameraView& view = open(false);
    takeStill(Qt::red);
    // nullopt makes the fixture's still source deliver no image for the next capture.
    stills->setStill(std::nullopt);
    view.takeStillImage();
    waitUntilWritten();
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Photo Not Saved"});
    EXPECT_EQ(view.m_numberOfPictures, 1);
    EXPECT_EQ(view.m_allGyroData.size(), 1u);
    EXPECT_EQ(view.filePathArray.size(), 1u);
    EXPECT_EQ(view.statusLabel()->text(), "1/40");
    takeStill(Qt::blue);
    EXPECT_EQ(view.m_numberOfPictures, 2);
}

// The 40-photo limit is checked before a still is requested: with the count at 40, no capture
// starts and only the limit alert shows.
TEST_F(CaptureHandset, ImageLimitAppliesToStillsToo)
{
    CameraView& view = open(false);
    view.m_numberOfPictures = 40;
    // The gyro list is filled to match the count, as it would be after 40 real captures.
    view.m_allGyroData.assign(40, GyroData{});
    stills->setStill(jpegOf(Qt::red, 160, 120));
    view.takeStillImage();
    EXPECT_FALSE(view.m_bIsCapturing);
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"Image Limit Reached"});
    EXPECT_EQ(view.m_numberOfPictures, 40);
}

// Each button of the leave sheet is tried in turn. Cancel (0) keeps the project folder. "Return to
// Home Screen" (1) deletes the folder and clears the project name. "Restart Capture" (2) deletes
// the folder but leaves a project name set.
TEST_F(CaptureHandset, LeavingThroughTheActionSheet)
{
    struct Case {
        int button;
        bool deleted;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
        CameraView& view = open(false);
        // Each iteration clears the delegate calls and alerts left by the one before, so only this
        // iteration's single alert is checked.
        delegate.calls.clear();
        alerts.clear();
        const std::string first = view.projectName;
        view.GoBack();
        ASSERT_EQ(alerts.shown().size(), 1u);
        EXPECT_EQ(alerts.shown()[0].alert.buttons,
                  (std::vector<std::string>{"Cancel", "Return to Home Screen", "Restart Capture"}));
        alerts.answer(c.button);
        EXPECT_EQ(fs::exists(documents.file(first)), !c.deleted) << c.button;
        EXPECT_EQ(view.projectName.empty(), c.button == 1) << c.button;
    }
}

// Deleting from the strip must remove the file and the matching entry in every list, keeping the
// count, status and layout in step. At zero photos the strip and review controls must be hidden or
// disabled.
TEST_F(CaptureHandset, StripDeletionKeepsListsAndControlsInStep)
{
    CameraView& view = open(false);
    for (const QColor colour : {Qt::red, Qt::green, Qt::blue}) {
        takeStill(colour);
    }
    ASSERT_EQ(view.thumbnailViews().size(), 3u);
    const int side = view.thumbnailSide();

    // Tapping shows the badge, tapping again hides it; another thumbnail takes over.
    view.thumbnailViewTapped(0);
    EXPECT_TRUE(view.thumbnailViews()[0]->findChild<QLabel*>("badge")->isVisibleTo(view.thumbnailViews()[0]));
    view.thumbnailViewTapped(1);
    EXPECT_FALSE(view.thumbnailViews()[0]->findChild<QLabel*>("badge")->isVisibleTo(view.thumbnailViews()[0]));

    // Deleting the last one shows the new last thumbnail on the strip button.
    const std::string removed = view.filePathArray[2];
    view.thumbnailDeleteViewTapped(2);
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_EQ(view.m_numberOfPictures, 2);
    EXPECT_EQ(view.statusLabel()->text(), "2/40");
    // Two thumbnails remain and each takes side + 10 along the strip, so the next x is 2 * (side +
    // 10).
    EXPECT_EQ(view.m_nThvX, 2 * (side + 10));
    const auto views = view.thumbnailViews();
    ASSERT_EQ(views.size(), 2u);
    // The second thumbnail sits one step of side + 10 right of x = 10 - 2, in a box 4 larger than
    // the side, matching stripThumbnailFrame(1, side).
    EXPECT_EQ(views[1]->geometry(), QRect(10 - 2 + (side + 10), 3, side + 4, side + 4));
    // Green was the second photo and is now the last, so the centre of the strip button's icon is
    // green.
    EXPECT_GT(qGreen(view.stripButton()->icon().pixmap(32, 32).toImage().pixel(16, 16)), 100);

    // Index 0 is deleted twice because after the first deletion the remaining photo moves down to
    // index 0.
    view.thumbnailDeleteViewTapped(0);
    view.thumbnailDeleteViewTapped(0);
    EXPECT_EQ(view.m_numberOfPictures, 0);
    EXPECT_TRUE(view.thumbnailViews().empty());
    EXPECT_TRUE(view.statusLabel()->text().isEmpty());
    EXPECT_FALSE(view.reviewButton()->isEnabled());
    EXPECT_TRUE(view.stripButton()->isHidden());
    EXPECT_FALSE(view.isStripShowing());
    EXPECT_TRUE(view.m_allGyroData.empty() && view.filePathArray.empty() && view.resizedReviewImageArray.empty()
                && view.imageOrientationArray.empty());
}

// On a 320x480 view, a tap at its centre sets both the focus and exposure points to 0.5. The 70x70
// expose box is centred on the tap, and a reset returns focus to continuous autofocus.
TEST_F(CaptureHandset, TapsFocusAndExposeAtThePointOfInterest)
{
    CameraView& view = open(false, 1);
    view.resize(320, 480);
    const auto device = view.captureManager().videoInput()->device();
    view.tapToAutoFocus(QPointF(160, 240));
    EXPECT_NEAR(device->focusPointOfInterest().x, 0.5, 1e-9);
    EXPECT_NEAR(device->exposurePointOfInterest().y, 0.5, 1e-9);
    EXPECT_EQ(view.exposeBox()->geometry(), QRect(160 - 35, 240 - 35, 70, 70));
    view.resetFocusAndExpose();
    EXPECT_EQ(device->focusMode(), platform::camera::FocusMode::ContinuousAutoFocus);
}

} // namespace
} // namespace tamblin::capture::test
