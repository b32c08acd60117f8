/*
 * Tests the helpers behind the capture screen: the quaternion and metadata text recorded per photo
 * and the photo file names. It also covers the sizes and rectangles used for review images, strip
 * thumbnails, the icon and tap-to-focus points. Each test runs table cases through one function
 * and compares exact values. The one exception is the synthetic attitude test, which compares
 * against the generator's true pose.
 */
#include "capture/CaptureGeometry.h"
#include "capture/GyroData.h"
#include "capture/PhotoFiles.h"
#include "synth/SequenceGenerator.h"
#include "tracker/Quaternion.h"

#include <gtest/gtest.h>

#include <regex>

namespace tamblin::capture {
namespace {

// The quaternion is computed from the capture rotation rather than from the attitude itself and
// printed with six decimals, so signed zeros show as -0.000000.
TEST(GyroData, MetadataLinesFollowTheQuaternionOfTheCaptureRotation)
{
    platform::camera::Attitude identity; // m = I
    struct Case {
        std::optional<platform::camera::Attitude> attitude;
        const char* line;
    };
    const Case cases[] = {
        // No motion sample yet: every entry of M is -0.0.
        {std::nullopt, "0.500000,-0.000000,-0.000000,0.000000"},
        // M = [[-0,-1,-0],[-1,-0,-0],[-0,-0,-1]]: largest diagonal index 0.
        {identity, "0.707107,-0.707107,-0.000000,0.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quaternionText(gyroDataFromRotation(cameraRotationFromAttitude(c.attitude))), c.line);
    }
}

TEST(GyroData, QuaternionOfSyntheticAttitudesIsTheCameraRotation)
{
    // The sensor matrices tamblin-synth writes give back the true rotation,
    // so the recorded quaternion is the quaternion of the camera's rotation.
    synth::SequenceOptions options;
    options.frames = 8;
    options.degrees = 300;
    const synth::SequenceGenerator generator(options);
    for (int frame = 0; frame < options.frames; ++frame) {
        const synth::Attitude a = generator.attitude(frame);
        const GyroData gyro
            = gyroDataFromRotation(cameraRotationFromAttitude(platform::camera::Attitude{a.m, a.yaw, a.pitch, a.roll}));
        const std::array<double, 4> expected = tracker::rotationToQuaternion(generator.pose(frame).rotation);
        // q and -q stand for the same rotation, so the expected quaternion is flipped when its
        // product with the result over components 3 and 0 is negative.
        const double sign = gyro.quat[3] * expected[3] + gyro.quat[0] * expected[0] >= 0 ? 1 : -1;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(gyro.quat[std::size_t(k)], sign * expected[std::size_t(k)], 1e-5)
                << "frame " << frame << " component " << k;
        }
    }
}

// metadataText writes one line per photo in the count. Missing gyro entries give empty lines, and
// a count of 0 gives nothing even when a gyro entry exists.
TEST(GyroData, MetadataHasOneLinePerPhotoAndEmptyLinesForMissingAttitudes)
{
    const std::vector<GyroData> gyros{GyroData{{0.1, 0.2, 0.3, 0.9}}};
    EXPECT_EQ(metadataText(gyros, 3), "0.100000,0.200000,0.300000,0.900000\n\n\n");
    EXPECT_EQ(metadataText(gyros, 0), "");
}

// The id is upper-case hex in 8-4-4-4-12 groups. The photo number is padded to two digits, so 0
// and 9 become 00 and 09 while 10 and 39 stay as they are.
TEST(PhotoFiles, NumbersBelowTenGetALeadingZero)
{
    const std::string uuid = newPhotoUuid();
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << uuid;
    const std::pair<int, const char*> cases[] = {{0, "image_00_"}, {9, "image_09_"}, {10, "image_10_"}, {39, "image_39_"}};
    for (const auto& [number, prefix] : cases) {
        EXPECT_EQ(photoFilePath("/docs", "2026_01_02_03_04_05", number, uuid),
                  "/docs/2026_01_02_03_04_05/" + std::string(prefix) + uuid + ".jpg");
    }
}

// Wide photos get width 200 and tall ones height 200, with the other side rounded: 1280x720 gives
// 112.5 to 113, and 3000x1000 gives 66.7 to 67. A square photo gets 150x150. Orientation is 1 for
// tall and 3 for wide or square.
TEST(CaptureGeometry, ReviewImagesKeepThePhotosProportionsAndCellsFollowItsShape)
{
    struct Case {
        int width, height;
        SizeI review;
        int orientation;
    };
    const Case cases[] = {
        {1280, 720, {200, 113}, 3}, {800, 600, {200, 150}, 3},  {720, 1280, {113, 200}, 1},
        {500, 500, {150, 150}, 3},  {3000, 1000, {200, 67}, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reviewImageSize(c.width, c.height), c.review) << c.width << "x" << c.height;
        EXPECT_EQ(pictureOrientation(c.width, c.height), c.orientation) << c.width << "x" << c.height;
    }
}

// The side is the strip height minus 10, and the photo is scaled so its shorter side equals it.
// The longer side is truncated (1280 * 100 / 720 = 177.8 to 177), and the square is cut from the
// middle ((177 - 100) / 2 = 38). The icon square is centred on the crop: 38 + (100 - 120) / 2 =
// 28. On the handset 10 - 6.5 truncates to 3 and 0 - 6.5 to -6.
TEST(CaptureGeometry, ThumbnailCoversTheSquareAndIsCutFromItsMiddle)
{
    struct Case {
        int stripHeight;
        int width;
        int height;
        int a;
        int b;
        SizeI resize;
        RectI crop;
        RectI icon; // tablet 120, handset 73
    };
    const Case cases[] = {
        {110, 1280, 720, 177, 100, {177, 100}, {38, 0, 100, 100}, {28, -10, 120, 120}},
        {110, 720, 1280, 100, 177, {100, 177}, {0, 38, 100, 100}, {-10, 28, 120, 120}},
        {70, 500, 375, 80, 60, {80, 60}, {10, 0, 60, 60}, {3, -6, 73, 73}},
        {70, 375, 500, 60, 80, {60, 80}, {0, 10, 60, 60}, {-6, 3, 73, 73}},
    };
    for (const Case& c : cases) {
        const ThumbnailGeometry g = thumbnailGeometry(c.stripHeight, c.width, c.height);
        EXPECT_EQ(g.side, c.stripHeight - 10);
        EXPECT_EQ(g.a, c.a) << c.width << "x" << c.height;
        EXPECT_EQ(g.b, c.b) << c.width << "x" << c.height;
        EXPECT_EQ(g.resize, c.resize) << c.width << "x" << c.height;
        EXPECT_EQ(g.crop, c.crop) << c.width << "x" << c.height;
        EXPECT_EQ(iconRect(g, c.stripHeight == 110 ? 120 : 73), c.icon) << c.width << "x" << c.height;
    }
}

// Each frame is 4 larger than the side and starts at x = 8 + n * (side + 10), so n = 3 gives 8 +
// 330 = 338.
TEST(CaptureGeometry, StripLayoutPlacesThumbnailsTenPointsApart)
{
    const std::array<std::pair<int, RectI>, 3> cases{{{0, {8, 3, 104, 104}}, {1, {118, 3, 104, 104}}, {3, {338, 3, 104, 104}}}};
    for (const auto& [n, frame] : cases) {
        EXPECT_EQ(stripThumbnailFrame(n, 100), frame) << n;
    }
}

// Taps map to the camera's point of interest with the axes turned: x = tap.y / height and y = 1 -
// tap.x / width. So (100, 120) in 400x300 gives (0.4, 0.75), and mirroring drops the 1 - to give
// 0.25.
TEST(CaptureGeometry, PointOfInterestPerGravityAndTap)
{
    struct Case {
        const char* name;
        PointF tap;
        double w, h;
        VideoGravity gravity;
        bool mirrored;
        double cw, ch;
        PointF expected;
    };
    // Aspect cases first place the tap inside the picture. Fitted into 320x480, a 1280x720 camera
    // is 270 wide from x = 25, so (295, 240) gives (240 / 480, 1 - 270 / 270) = (0.5, 0). Filled,
    // it is 568.9 tall, so the corner gives x = 44.4 / 568.9 = 0.078125. Taps outside the picture
    // and other gravities give the centre (0.5, 0.5).
    const Case cases[] = {
        {"resize", {100, 120}, 400, 300, VideoGravity::Resize, false, 1280, 720, {0.4, 0.75}},
        {"resize mirrored", {100, 120}, 400, 300, VideoGravity::Resize, true, 1280, 720, {0.4, 0.25}},
        {"fit wide, left edge of the picture", {25, 0}, 320, 480, VideoGravity::ResizeAspect, false, 1280, 720, {0, 1}},
        {"fit wide, right edge", {295, 240}, 320, 480, VideoGravity::ResizeAspect, false, 1280, 720, {0.5, 0}},
        {"fit wide, outside the picture", {10, 100}, 320, 480, VideoGravity::ResizeAspect, false, 1280, 720, {0.5, 0.5}},
        {"fit narrow, top of the picture", {160, 150}, 320, 480, VideoGravity::ResizeAspect, false, 720, 1280, {0, 0.5}},
        {"fit narrow, outside", {160, 100}, 320, 480, VideoGravity::ResizeAspect, false, 720, 1280, {0.5, 0.5}},
        {"fill wide, centre", {160, 240}, 320, 480, VideoGravity::ResizeAspectFill, false, 1280, 720, {0.5, 0.5}},
        {"fill wide, corner", {0, 0}, 320, 480, VideoGravity::ResizeAspectFill, false, 1280, 720, {0.078125, 1}},
        {"fill narrow", {0, 240}, 320, 480, VideoGravity::ResizeAspectFill, false, 720, 1280, {0.5, 0.6875}},
        {"other gravity", {10, 10}, 320, 480, VideoGravity::Other, false, 1280, 720, {0.5, 0.5}},
    };
    for (const Case& c : cases) {
        const PointF p = convertToPointOfInterest(c.tap, c.w, c.h, c.gravity, c.mirrored, c.cw, c.ch);
        EXPECT_NEAR(p.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-9) << c.name;
    }
    // The tablet exposure point divides directly and flips y: 256 / 1024 = 0.25 and 1 - 192 / 768
    // = 0.75.
    const PointF tablet = tabletExposurePoint({256, 192}, 1024, 768);
    EXPECT_DOUBLE_EQ(tablet.x, 0.25);
    EXPECT_DOUBLE_EQ(tablet.y, 0.75);
}

} // namespace
} // namespace tamblin::capture
