/*
 * Checks ImageUtil's turning by orientation code, its cropping with rectangles that reach partly
 * or wholly outside the picture, and its JPEG quality setting. markedPicture's red top-left
 * quarter and a column-and-row colour ramp show where each source pixel ended up.
 */
#include "platform/imaging/ImageUtil.h"

#include <gtest/gtest.h>

namespace tamblin::platform {
namespace {

// A 150 x 200 picture with a red top-left quarter and the rest blue.
QImage markedPicture()
{
    QImage picture(150, 200, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 75; ++x) {
            picture.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    return picture;
}

// The loose thresholds accept the softened colours that scaling leaves near edges.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qBlue(pixel) < 60; }

TEST(ImageUtil, TurnsMoveTheTopLeftCornerWhereTheCodeSays)
{
    struct Case {
        int code;
        QSize size;
        QPoint redCorner; // where the source's top-left ends up
    };
    // Left and right turns swap the sides to 200 x 150. Each red corner is checked 5 pixels in
    // from its edge, so for kImageDown it is at (150-1-5, 200-1-5) = (144, 194).
    const Case cases[] = {
        {kImageUp, {150, 200}, {5, 5}},
        {kImageDown, {150, 200}, {144, 194}},
        {kImageLeft, {200, 150}, {5, 144}},
        {kImageRight, {200, 150}, {194, 5}},
    };
    const ImageUtil images;
    for (const Case& c : cases) {
        // The requested size is the picture's own 150 x 200; each case's expected size shows the
        // sides swapped for left and right turns.
        const QImage turned = images.allocResizeImage(markedPicture(), 150, 200, c.code);
        EXPECT_EQ(turned.size(), c.size) << c.code;
        EXPECT_TRUE(isRed(turned.pixel(c.redCorner))) << c.code;
        EXPECT_EQ(turned.format(), QImage::Format_RGB32) << c.code;
    }
}

TEST(ImageUtil, CropKeepsThePartInsideAndStretchesToTheTarget)
{
    const ImageUtil images;
    // The rectangle spans x -50..74 and y -50..99. Its part inside the picture is x 0..74 and y
    // 0..99, which is exactly the red quarter, so the whole 30 x 40 result is red at both corners.
    const QImage piece = images.CropImage(markedPicture(), QRect(-50, -50, 125, 150), QSize(30, 40));
    EXPECT_EQ(piece.size(), QSize(30, 40));
    EXPECT_TRUE(piece.hasAlphaChannel());
    EXPECT_TRUE(isRed(piece.pixel(2, 2)));
    EXPECT_TRUE(isRed(piece.pixel(27, 37))); // only the red quarter was inside

    // A rectangle entirely outside the picture still gives the target size, filled with
    // transparent pixels.
    const QImage outside = images.CropImage(markedPicture(), QRect(500, 500, 10, 10), QSize(8, 8));
    EXPECT_EQ(outside.size(), QSize(8, 8));
    EXPECT_EQ(qAlpha(outside.pixel(4, 4)), 0);
}

TEST(ImageUtilCrop, RectangleReachingOutsideKeepsItsInsidePart)
{
    // Columns get their own red level so the stretched piece shows which
    // columns it came from.
    QImage picture(90, 90, QImage::Format_RGB32);
    for (int x = 0; x < 90; ++x) {
        for (int y = 0; y < 90; ++y) {
            // Red is 2x and green is 2y, so column 20 reads 40 and column 89 reads 178.
            picture.setPixel(x, y, qRgb(x * 2, y * 2, 0));
        }
    }
    // The rectangle spans columns 20..139 and rows -15..104. Only columns 20..89 and rows 0..89
    // lie inside, and that part is stretched over the whole 120 x 120 result.
    const QImage piece = ImageUtil().CropImage(picture, QRect(20, -15, 120, 120), QSize(120, 120));
    ASSERT_EQ(piece.size(), QSize(120, 120));
    EXPECT_NEAR(qRed(piece.pixel(0, 0)), 40, 4); // column 20
    EXPECT_NEAR(qRed(piece.pixel(119, 0)), 178, 4); // column 89
    EXPECT_NEAR(qGreen(piece.pixel(0, 0)), 0, 4); // row 0
    EXPECT_NEAR(qGreen(piece.pixel(0, 119)), 178, 4); // row 89
}

TEST(ImageUtil, JpegQualityChangesTheEncoding)
{
    const QImage picture = ImageUtil().allocResizeImage(markedPicture(), 300, 300);
    const QByteArray low = ImageUtil::jpegData(picture, 0.1);
    const QByteArray high = ImageUtil::jpegData(picture, 0.95);
    ASSERT_FALSE(low.isEmpty());
    // At quality 0.1 the encoding must come out smaller than at 0.95.
    EXPECT_LT(low.size(), high.size());
    EXPECT_EQ(QImage::fromData(high, "JPEG").size(), QSize(300, 300));
}

} // namespace
} // namespace tamblin::platform
