// What a person sees of the camera and of the photos, on both devices held
// every way: the desktop's camera does not turn with the screen, so every
// picture is upright as it comes and keeps the camera's proportions.
#include "CaptureScreenFixture.h"
#include "capture/LiveView.h"

#include <QPixmap>

namespace tamblin::capture::test {
namespace {

using CapturePictures = CaptureScreenTest;

bool isRed(QRgb pixel) { return qRed(pixel) > 150 && qBlue(pixel) < 100; }
bool isBlue(QRgb pixel) { return qBlue(pixel) > 150 && qRed(pixel) < 100; }
double aspect(QSize size) { return double(size.width()) / double(size.height()); }

// Red at the top left corner and blue at the bottom right: upright.
void expectUpright(const QImage& image, const std::string& what)
{
    ASSERT_FALSE(image.isNull()) << what;
    EXPECT_TRUE(isRed(image.pixel(2, 2))) << what;
    EXPECT_TRUE(isBlue(image.pixel(image.width() - 3, image.height() - 3))) << what;
}

TEST_F(CapturePictures, PreviewThumbnailAndReviewAreUprightAndUnstretchedEveryWayTheDeviceIsHeld)
{
    constexpr double kCamera = 16.0 / 9.0;
    for (const bool tablet : {true, false}) {
        for (int orientation = 1; orientation <= 4; ++orientation) {
            const std::string what = std::string(tablet ? "tablet" : "phone") + " held " + std::to_string(orientation);
            CameraView& view = open(tablet, orientation);
            view.show(); // the review lays its cells out when shown
            if (tablet) {
                takeFramePhoto(frameOf(quarterPattern(1280, 720)));
                view.waitForPhotos();
            } else {
                view.showPreviewFrame(frameOf(quarterPattern(640, 360)));
                takeStill(jpegOf(quarterPattern(800, 450)));
            }
            ASSERT_EQ(view.m_numberOfPictures, 1) << what;

            // The preview: the camera's proportions inside the area left for it.
            LiveView& live = *view.liveView();
            const QRect picture = live.pictureRect();
            EXPECT_NEAR(aspect(picture.size()), kCamera, 0.02) << what;
            EXPECT_TRUE(QRect(0, 0, view.width(), view.height()).contains(picture)) << what;
            const QImage shown = live.grab().toImage();
            EXPECT_TRUE(isRed(shown.pixel(picture.topLeft() + QPoint(3, 3)))) << what;
            EXPECT_TRUE(isBlue(shown.pixel(picture.bottomRight() - QPoint(3, 3)))) << what;

            // The strip thumbnail is the middle square; the review image the whole photo.
            EXPECT_EQ(view.resizedImageArray[0].size(), QSize(view.thumbnailSide(), view.thumbnailSide())) << what;
            expectUpright(view.resizedImageArray[0], what + " thumbnail");
            const QImage review = view.resizedReviewImageArray[0];
            EXPECT_NEAR(aspect(review.size()), kCamera, 0.02) << what;
            EXPECT_EQ(review.width(), 200) << what;
            expectUpright(review, what + " review image");
            EXPECT_EQ(view.imageOrientationArray, std::vector<int>{3}) << what << ": a wide photo gets the wide cell";

            // The review cell draws the photo at its proportions.
            view.Finish();
            ASSERT_NE(view.review(), nullptr) << what;
            view.review()->gridView()->layoutSubviews();
            const CaptureReviewCell* cell = view.review()->cellAtIndex(0);
            ASSERT_NE(cell, nullptr) << what;
            EXPECT_NEAR(aspect(cell->photo()->pixmap().size()), kCamera, 0.03) << what;
            view.captureReviewCntrlDidClose(*view.review());
        }
    }
}

TEST_F(CapturePictures, ATallPhotoKeepsItsProportionsAndGetsTheTallCell)
{
    CameraView& view = open(false, 3);
    takeStill(jpegOf(quarterPattern(450, 800)));
    const QImage review = view.resizedReviewImageArray[0];
    EXPECT_EQ(review.height(), 200);
    EXPECT_NEAR(aspect(review.size()), 9.0 / 16.0, 0.02);
    expectUpright(review, "tall review image");
    EXPECT_EQ(view.imageOrientationArray, std::vector<int>{1});
}

TEST_F(CapturePictures, TrackedCornersShowAsRingsOverThePicture)
{
    LiveView live;
    live.resize(400, 300);
    live.showImage(quarterPattern(1280, 720));
    live.setCorners({{QPointF(960, 540), QColor(Qt::green)}}, QSize(1280, 720));
    const QRect picture = live.pictureRect();
    const QImage shown = live.grab().toImage();
    const QPointF centre(picture.x() + 960.0 * picture.width() / 1280, picture.y() + 540.0 * picture.height() / 720);
    // On the ring, in every direction, whatever the picture's scale.
    for (const QPointF step : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
        const QRgb ring = shown.pixel((centre + step * LiveView::kCornerRadius).toPoint());
        EXPECT_GT(qGreen(ring), 150) << step.x() << "," << step.y();
        EXPECT_LT(qBlue(ring), 120) << step.x() << "," << step.y();
    }
    EXPECT_TRUE(isBlue(shown.pixel(centre.toPoint()))) << "the corner itself stays visible inside its ring";
}

} // namespace
} // namespace tamblin::capture::test
