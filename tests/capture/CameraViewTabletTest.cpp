/*
 * Checks the tablet capture screen, opened with open(true), where photos are cut from video frames
 * when the tracker asks or when a tap or key sets m_bGrabPicture. Tests feed frames through
 * takeFramePhoto or captureOutputDidOutputSampleBuffer and wait for the writes with waitForPhotos.
 * They then compare the view's parallel lists, the files in the project folder and the delegate's
 * recorded calls. Review callbacks and the leave popup are driven directly, so a test calls Finish
 * or GoBack first to have the review or popup it acts on.
 */
#include "CaptureScreenFixture.h"
#include "capture/PhotoFiles.h"

#include <QApplication>
#include <QMouseEvent>

namespace tamblin::capture::test {
namespace {

namespace fs = std::filesystem;

using CaptureTablet = CaptureScreenTest;

// With the automatic switch off, recordVideo requests a photo. A 640x360 frame is too small, so
// the screen switches the session to the 1280x720 preset and shows nothing. The request stays
// pending instead of saving a photo.
TEST_F(CaptureTablet, SmallFramesSwitchThePresetAndAreDropped)
{
    CameraView& view = open(true);
    view.setAutomatic(false);
    view.recordVideo();
    view.captureOutputDidOutputSampleBuffer(flatFrame(qRgb(200, 0, 0), 0, 640, 360));
    EXPECT_EQ(view.captureManager().sessionPreset(), platform::camera::kPreset1280x720);
    EXPECT_EQ(view.m_numberOfPictures, 0);
    EXPECT_TRUE(view.m_bGrabPicture) << "the request waits for a frame of the right size";
    EXPECT_EQ(view.framesShown(), 0u);
}

// Going from 29 to the 30th photo warns that 40 - 30 = 10 remain. A photo at 40 is refused with no
// file written, and one taken from 12 passes silently. In every case the grab request is cleared
// afterwards.
TEST_F(CaptureTablet, ImageLimitWarnsAtTwentyNineAndRefusesAtForty)
{
    struct Case {
        int before;
        int after;
        const char* alert;
        const char* message;
    };
    const Case cases[] = {{29, 30, "Approaching Image Limit", "10 more images allowed"},
                          {40, 40, "Image Limit Reached", "You cannot take any more pictures. Please submit your scene."},
                          {12, 13, nullptr, nullptr}};
    for (const Case& c : cases) {
        CameraView& view = open(true);
        alerts.clear();
        view.m_numberOfPictures = c.before;
        // The gyro list is sized to the preset count, so after a photo both lists grow together.
        view.m_allGyroData.assign(std::size_t(c.before), GyroData{});
        takeFramePhoto(qRgb(0, 0, 200));
        view.waitForPhotos();
        EXPECT_EQ(view.m_numberOfPictures, c.after) << c.before;
        EXPECT_EQ(view.m_allGyroData.size(), std::size_t(c.after)) << c.before;
        EXPECT_FALSE(view.m_bGrabPicture) << c.before;
        if (c.alert != nullptr) {
            ASSERT_EQ(alerts.shown().size(), 1u) << c.before;
            EXPECT_EQ(alerts.shown()[0].alert.title, c.alert);
            EXPECT_EQ(alerts.shown()[0].alert.message, c.message);
            EXPECT_EQ(alerts.shown()[0].alert.buttons, std::vector<std::string>{"OK"});
        } else {
            EXPECT_TRUE(alerts.shown().empty());
        }
        const std::size_t files = photosIn(folder()).size();
        EXPECT_EQ(files, c.after > c.before ? 1u : 0u) << c.before;
        if (c.after > c.before) {
            // The new file is numbered by the count before it, giving image_29_ or image_12_; both
            // are already two digits.
            EXPECT_NE(view.filePathArray.back().find("image_" + std::to_string(c.before) + "_"), std::string::npos);
        }
    }
}

// Retaking photo 0 from the review sets the retake flag and index. The next frame photo then
// replaces entry 0 in all five lists, along with its file, gyro data and the icon. The review
// opens again with the flag cleared.
TEST_F(CaptureTablet, RetakeReplacesThePhotoInEveryListAndReopensTheReview)
{
    CameraView& view = open(true);
    // The second argument gives the frame its attitude, which is how the retaken gyro entry is
    // told apart below.
    takeFramePhoto(qRgb(200, 0, 0), 0.1);
    takeFramePhoto(qRgb(0, 200, 0), 0.2);
    view.waitForPhotos();
    const std::string oldFirst = view.filePathArray[0];
    const std::string iconBefore = ::tamblin::test::readFile(folder() + "/icon.jpg");

    view.Finish();
    view.retakeButtonTappedInViewController(*view.review(), 0);
    EXPECT_TRUE(view.reviewCapture);
    EXPECT_EQ(view.reviewCaptureIndex, 0);
    takeFramePhoto(qRgb(0, 0, 200), 0.3);
    view.waitForPhotos();

    EXPECT_EQ(view.m_numberOfPictures, 2);
    for (const std::size_t size : {view.m_allGyroData.size(), view.filePathArray.size(), view.resizedImageArray.size(),
                                   view.resizedReviewImageArray.size(), view.imageOrientationArray.size()}) {
        EXPECT_EQ(size, 2u);
    }
    EXPECT_FALSE(fs::exists(oldFirst));
    EXPECT_NE(view.filePathArray[0].find("/image_00_"), std::string::npos);
    // The expected gyro entry is derived the same way as the screen's, from flatFrame's attitude
    // for 0.3.
    EXPECT_EQ(quaternionText(view.m_allGyroData[0]),
              quaternionText(gyroDataFromRotation(cameraRotationFromAttitude(flatFrame(0, 0.3).attitude))));
    EXPECT_GT(qBlue(view.resizedReviewImageArray[0].pixel(100, 75)), 150) << "the review shows the new photo";
    // The icon is made from photo 0, so only retaking that photo rewrites it.
    EXPECT_NE(::tamblin::test::readFile(folder() + "/icon.jpg"), iconBefore) << "a retake of photo 0 rewrites the icon";
    EXPECT_FALSE(view.reviewCapture);
    ASSERT_NE(view.review(), nullptr) << "the review opens again";
    EXPECT_EQ(photosIn(folder()).size(), 2u);
}

// Deleting photo 1 of three in the review removes its file and shifts photo 2 down to index 1 in
// every list. This keeps the gyro data, review image and thumbnail matched.
TEST_F(CaptureTablet, DeletingInTheReviewKeepsTheListsParallel)
{
    CameraView& view = open(true);
    const QRgb colours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
    for (int i = 0; i < 3; ++i) {
        takeFramePhoto(colours[i], 0.1 * (i + 1));
    }
    view.Finish();
    const std::string deleted = view.filePathArray[1];
    const std::string kept = view.filePathArray[2];
    const GyroData lastGyro = view.m_allGyroData[2];
    view.deleteButtonTappedInViewController(*view.review(), 1);

    EXPECT_EQ(view.m_numberOfPictures, 2);
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_EQ(view.filePathArray[1], kept);
    EXPECT_EQ(quaternionText(view.m_allGyroData[1]), quaternionText(lastGyro));
    // Photo 2 was blue, so blue at index 1 in both image lists shows they shifted together.
    EXPECT_GT(qBlue(view.resizedReviewImageArray[1].pixel(100, 75)), 150);
    EXPECT_GT(qBlue(view.resizedImageArray[1].pixel(50, 50)), 150);
    EXPECT_EQ(view.imageOrientationArray.size(), 2u);

    view.captureReviewCntrlDidClose(*view.review());
    EXPECT_EQ(view.thumbnailViews().size(), 2u);
    // Closing the review rebuilds the strip. The tablet status reads as an image count, unlike the
    // handset's count over 40.
    EXPECT_EQ(view.statusLabel()->text(), "2 Images ");
}

// When the only photo is deleted in the review, closing it discards the project folder and opens a
// new empty one.
TEST_F(CaptureTablet, ClosingTheReviewWithNoPhotosStartsANewProject)
{
    CameraView& view = open(true);
    takeFramePhoto(qRgb(200, 0, 0));
    view.Finish();
    const std::string first = view.projectName;
    view.deleteButtonTappedInViewController(*view.review(), 0);
    view.captureReviewCntrlDidClose(*view.review());
    EXPECT_NE(view.projectName, first);
    EXPECT_FALSE(fs::exists(documents.file(first)));
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_EQ(view.m_numberOfPictures, 0);
}

// Finishing with no photos still writes an empty metadata file and asks the delegate to create the
// photoscene.
TEST_F(CaptureTablet, FinishingWithNoPhotosWritesAnEmptyMetadataFile)
{
    CameraView& view = open(true);
    const std::string project = view.projectName;
    view.didPressFinish();
    EXPECT_TRUE(fs::exists(documents.file(project + "/metadata")));
    EXPECT_EQ(fs::file_size(documents.file(project + "/metadata")), 0u);
    EXPECT_EQ(delegate.calls.front(), "CreateLocalPhotoscene " + project);
}

// Three ways out through the popup are tried: Home from a manual session with one photo, Restart
// from a manual session with one photo, and Restart from an automatic session with none. Each
// removes the first folder and closes the popup.
TEST_F(CaptureTablet, LeavingDeletesTheFolderAndRestartingOpensANewOne)
{
    struct Case {
        bool home;
        bool automatic;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}}) {
        CameraView& view = open(true);
        delegate.calls.clear();
        view.switchValueChanged(c.automatic);
        if (!c.automatic) {
            takeFramePhoto(qRgb(90, 90, 90));
        }
        const std::string first = view.projectName;
        view.GoBack();
        ASSERT_TRUE(view.popup()->isShowing());
        EXPECT_FALSE(view.reviewButton()->isEnabled());
        if (c.home) {
            view.popup()->Home();
            // Home asks the delegate to delete the folder with a redraw, then to go to the
            // gallery, and leaves no project name.
            EXPECT_EQ(delegate.calls, (std::vector<std::string>{"deleteFolder " + first + " redraw", "CameraToGallery"}));
            EXPECT_TRUE(view.projectName.empty());
        } else {
            view.popup()->Restart();
            EXPECT_EQ(delegate.calls, std::vector<std::string>{"deleteFolder " + first});
            EXPECT_NE(view.projectName, first);
            // Restart opens a new folder and empties every list and the strip.
            EXPECT_TRUE(fs::is_directory(folder()));
            EXPECT_EQ(view.m_numberOfPictures, 0);
            EXPECT_TRUE(view.filePathArray.empty() && view.m_allGyroData.empty() && view.resizedImageArray.empty());
            EXPECT_TRUE(view.thumbnailViews().empty());
        }
        EXPECT_FALSE(fs::exists(documents.file(first)));
        EXPECT_FALSE(view.popup()->isShowing());
    }
}

TEST_F(CaptureTablet, DismissingThePopupRestoresTheCaptureState)
{
    CameraView& view = open(true);
    view.GoBack();
    // GoBack opened the popup and disabled the review button. isRecording is cleared by hand so
    // the test can see whether dismissing sets it back.
    view.isRecording = false;
    // A touch outside the popup closes it without a choice.
    QMouseEvent touch(QEvent::MouseButtonPress, QPointF(900, 100), QPointF(900, 100), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The press at (900, 100) lands outside the popup, so the popup is dismissed without any
    // delegate call.
    QApplication::sendEvent(&view, &touch);
    EXPECT_FALSE(view.popup()->isShowing());
    EXPECT_TRUE(view.isRecording);
    EXPECT_TRUE(view.reviewButton()->isEnabled());
    EXPECT_TRUE(delegate.calls.empty());
}

// A tap requests a photo only with a single finger, above the 64-point toolbar, while nothing is
// capturing. Failing any one of these means no request.
TEST_F(CaptureTablet, TapsRequestAPhotoOnlyAboveTheToolbarAndOnlyOneFinger)
{
    CameraView& view = open(true);
    const int toolbarTop = view.height() - 64;
    struct Case {
        QPoint at;
        int touches;
        bool capturing;
        bool requested;
    };
    const Case cases[] = {
        {{500, 300}, 1, false, true},
        {{500, toolbarTop + 5}, 1, false, false},
        {{500, 300}, 2, false, false},
        {{500, 300}, 1, true, false},
    };
    for (const Case& c : cases) {
        // The flag is cleared before each case so each one shows only its own request.
        view.m_bGrabPicture = false;
        view.m_bIsCapturing = c.capturing;
        view.touchesEnded(c.at, c.touches);
        EXPECT_EQ(view.m_bGrabPicture, c.requested) << c.at.y() << " " << c.touches << " " << c.capturing;
    }
    // The last case set capturing to true, so it is put back to false.
    view.m_bIsCapturing = false;
}

} // namespace
} // namespace tamblin::capture::test
