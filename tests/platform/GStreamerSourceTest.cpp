/*
 * Tests GStreamerSource through its three openers: a test-pattern camera, a device path and a
 * video file. Callers ask for frames by index with frame(i). A nullopt result means the end or a
 * failure, and failure() gives the reason, which stays empty after a clean end or a stop. Each
 * frame comes at the live kLiveFrameWidth x kLiveFrameHeight size. When the source picture is
 * larger, the frame also carries a fullResolution copy, and stillJpeg can encode a full-size
 * photograph. The file fixtures are made with ffmpeg through the test helpers.
 */
#include "platform/camera/GStreamerSource.h"
#include "support/TempDir.h"
#include "support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <atomic>
#include <chrono>
#include <fstream>

namespace tamblin::platform::camera {
namespace {

QImage imageOf(const VideoFrame& frame) { return test::imageOfFrame(frame); }

// A tolerance of under 40 per channel absorbs colour loss from YUV 4:2:0, H.264 and JPEG. For
// example, red stored as 255,0,0 and read back as 238,14,9 still counts as near.
bool isNear(QRgb pixel, QColor expected)
{
    return std::abs(qRed(pixel) - expected.red()) < 40 && std::abs(qGreen(pixel) - expected.green()) < 40
        && std::abs(qBlue(pixel) - expected.blue()) < 40;
}

// The camera road on GStreamer's test pattern: the same pipeline as a V4L2
// camera with videotestsrc as its source element.
TEST(CameraSource, LiveFramesAtTheTrackersSizeAndStillsAtFullSize)
{
    std::string error;
    // The first two values are the 1920 x 1080 picture size that the full-resolution checks below
    // expect.
    auto source = GStreamerSource::openTestPattern({1920, 1080, 30, 0}, &error);
    ASSERT_TRUE(source) << error;
    double lastTime = -1;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<VideoFrame> frame = source->frame(i);
        ASSERT_TRUE(frame) << source->failure();
        EXPECT_EQ(frame->index, i);
        // The tracker receives the live size, while fullResolution keeps the camera's own 1920 x
        // 1080 picture.
        EXPECT_EQ(QSize(frame->width, frame->height), QSize(kLiveFrameWidth, kLiveFrameHeight));
        ASSERT_TRUE(frame->fullResolution);
        EXPECT_EQ(QSize(frame->fullResolution->width, frame->fullResolution->height), QSize(1920, 1080));
        EXPECT_FALSE(frame->attitude) << "a desktop camera has no motion sensor";
        // Frame times must rise strictly from one index to the next; lastTime starts at -1 so that
        // a first frame at time 0 passes.
        EXPECT_GT(frame->time, lastTime);
        lastTime = frame->time;
    }
    // Asking for a still at the last frame's time must give a JPEG at the full camera size, not at
    // the live size.
    const std::optional<std::string> still = source->stillJpeg(lastTime);
    ASSERT_TRUE(still);
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(*still), "JPEG").size(), QSize(1920, 1080));

    const auto asked = std::chrono::steady_clock::now();
    // stop() must return promptly, and afterwards frame() gives nothing, measured within two
    // seconds of the request.
    source->stop();
    EXPECT_FALSE(source->frame(4));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_EQ(source->failure(), "") << "stopping is not a failure";
}

TEST(CameraSource, ACameraThatStopsMidCaptureFailsOnceAndKeepsItsLastPicture)
{
    std::string error;
    auto source = GStreamerSource::openTestPattern({1280, 720, 30, 10}, &error);
    ASSERT_TRUE(source) << error;
    // Counts calls to the failure handler; exactly one call is expected.
    std::atomic<int> reports{0};
    source->setFailureHandler([&reports](const std::string&) { ++reports; });
    // A camera's older pictures give way to the newest: how many of the ten
    // arrive depends on the pace they are taken at.
    std::size_t frames = 0;
    // The loop asks for consecutive indices until frame() returns nullopt, which here happens when
    // the pattern camera stops.
    while (const std::optional<VideoFrame> frame = source->frame(frames)) {
        EXPECT_FALSE(frame->fullResolution) << "a frame of the live size is its own full picture";
        ++frames;
    }
    EXPECT_GE(frames, 1u);
    EXPECT_LE(frames, 10u);
    // Asking again after the failure still gives nothing. The failure reason is set, and the
    // handler check just below shows that the repeated request did not report a second time.
    EXPECT_FALSE(source->frame(frames));
    EXPECT_NE(source->failure(), "");
    EXPECT_EQ(reports.load(), 1);
    // The last picture received before the failure stays available for a still.
    EXPECT_TRUE(source->stillJpeg(1.0)) << "the picture before the failure can still be photographed";
}

TEST(CameraSource, AMissingCameraIsNamedWithTheReason)
{
    std::string error;
    EXPECT_FALSE(GStreamerSource::openCamera("/dev/video-none", &error));
    // The error names the device path followed by ": " and then the reason.
    EXPECT_NE(error.find("/dev/video-none: "), std::string::npos) << error;
}

class VideoFileSource : public ::testing::Test {
protected:
    test::TempDir dir;

    // A portrait picture (blue band at the top, red below) recorded sideways,
    // as a phone's sensor records it.
    std::string portraitVideoRecordedSideways()
    {
        const std::string sideways = dir.path() + "/sideways.mp4";
        // A 180 x 320 red picture with an 80-row blue band at the top is turned by transpose into
        // a 320 x 180 video. withRotationTag then marks it as rotated by 90 degrees.
        EXPECT_TRUE(test::ffmpeg("-f lavfi -i color=c=red:s=180x320:r=30,drawbox=x=0:y=0:w=180:h=80:color=blue:t=fill -t 0.5 "
                                 "-vf transpose=1 -c:v libx264 -pix_fmt yuv420p "
                                 + sideways));
        return test::withRotationTag(sideways, 90);
    }
};

TEST_F(VideoFileSource, FramesComeInOrderToTheEndAtFullSpeed)
{
    std::vector<QImage> images;
    // Twelve hues 30 degrees apart give each frame its own colour, so a frame delivered out of
    // order or twice would show.
    for (int i = 0; i < 12; ++i) {
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 30, 200, 200));
        images.push_back(image);
    }
    const std::string path = test::encodeVideo(images, dir.path(), "hues.mp4");
    ASSERT_FALSE(path.empty());
    std::string error;
    auto source = GStreamerSource::openFile(path, &error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->info().width, 320);
    EXPECT_NEAR(source->info().frameRate, 30, 0.01);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::optional<VideoFrame> frame = source->frame(i);
        ASSERT_TRUE(frame) << "frame " << i << ": " << source->failure();
        // Frame i is expected at i/30 seconds, so frame 6 should arrive at 0.2 s, within 1 ms.
        EXPECT_NEAR(frame->time, double(i) / 30, 1e-3);
        ASSERT_TRUE(frame->fullResolution);
        // The centre of the full-size picture must keep the colour of the encoded image.
        EXPECT_TRUE(isNear(imageOf(*frame->fullResolution).pixel(160, 90), images[i].pixel(160, 90))) << "frame " << i;
        // Fitted: the 16:9 picture fills the live frame.
        EXPECT_TRUE(isNear(imageOf(*frame).pixel(10, 10), images[i].pixel(1, 1))) << "frame " << i;
    }
    // Asking one past the last frame gives nullopt with an empty failure: a clean end, not an
    // error.
    EXPECT_FALSE(source->frame(images.size()));
    EXPECT_EQ(source->failure(), "");
}

TEST_F(VideoFileSource, ThePhonesRotationTagMakesPortraitFramesUpright)
{
    const std::string path = portraitVideoRecordedSideways();
    ASSERT_FALSE(path.empty());
    std::string error;
    auto source = GStreamerSource::openFile(path, &error);
    ASSERT_TRUE(source) << error;
    // info() reports the upright 180 x 320 size rather than the 320 x 180 that was encoded.
    EXPECT_EQ(QSize(source->info().width, source->info().height), QSize(180, 320));
    const std::optional<VideoFrame> frame = source->frame(0);
    ASSERT_TRUE(frame && frame->fullResolution);
    const QImage full = imageOf(*frame->fullResolution);
    ASSERT_EQ(full.size(), QSize(180, 320));
    // Row 20 lies in the blue band (rows 0 to 79) and row 300 in the red part, so blue at the top
    // proves the turn went the right way.
    EXPECT_TRUE(isNear(full.pixel(90, 20), Qt::blue));
    EXPECT_TRUE(isNear(full.pixel(90, 300), Qt::red));
    // The tracker sees the upright picture in the middle of its frame, black
    // beside it.
    const QImage live = imageOf(*frame);
    // The points are taken at the centre column near the top and near the bottom of the picture,
    // and far to the left, where only the black margin around the narrow upright picture lies.
    EXPECT_TRUE(isNear(live.pixel(640, 40), Qt::blue));
    EXPECT_TRUE(isNear(live.pixel(640, 680), Qt::red));
    EXPECT_TRUE(isNear(live.pixel(100, 360), Qt::black));
}

TEST_F(VideoFileSource, BadInputIsNamedWithItsReason)
{
    const std::string folder = dir.path();
    // An empty file, a text file, a sound-only file and a single JPEG each need their own reason
    // in the error.
    std::ofstream(folder + "/empty.mp4").close();
    std::ofstream(folder + "/notes.mp4") << "not a video, only some words\n";
    ASSERT_TRUE(test::ffmpeg("-f lavfi -i sine=frequency=440:duration=1 -c:a aac " + folder + "/sound.m4a"));
    ASSERT_TRUE(test::ffmpeg("-f lavfi -i testsrc=size=160x120:rate=30 -frames:v 1 " + folder + "/photo.jpg"));
    ASSERT_TRUE(
        test::ffmpeg("-f lavfi -i testsrc=size=320x240:rate=30 -t 2 -c:v libx264 -pix_fmt yuv420p " + folder + "/whole.mp4"));
    {
        // Cut before its index (written at the end): nothing says what it holds.
        std::ifstream whole(folder + "/whole.mp4", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
        // Only the first half of the bytes is kept, so the index that the comment above places at
        // the end is lost.
        std::ofstream(folder + "/cut.mp4", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    struct Case {
        std::string file;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"missing.mp4", "no such file"}, {"empty.mp4", "empty (0 bytes)"}, {"notes.mp4", "not a video"},
        {"sound.m4a", "no video track"}, {"photo.jpg", "still image"},     {"cut.mp4", "damaged or truncated"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(GStreamerSource::openFile(folder + "/" + c.file, &error)) << c.file;
        // rfind with position 0 checks that the error starts with the full path followed by ": ".
        EXPECT_EQ(error.rfind(folder + "/" + c.file + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
    }

    // A decoder that is not installed: the H.264 decoders ranked out of use.
    const std::vector<std::string> decoders{"avdec_h264", "openh264dec"};
    std::vector<int> ranks;
    for (const std::string& decoder : decoders) {
        // Each decoder's rank is saved before it is set to 0, which keeps it from being chosen. A
        // negative saved rank is not written back below.
        ranks.push_back(elementRank(decoder));
        setElementRank(decoder, 0);
    }
    std::string error;
    EXPECT_FALSE(GStreamerSource::openFile(folder + "/whole.mp4", &error));
    EXPECT_NE(error.find("no installed decoder"), std::string::npos) << error;
    EXPECT_NE(error.find("H.264"), std::string::npos) << error;
    for (std::size_t i = 0; i < decoders.size(); ++i) {
        if (ranks[i] >= 0) {
            setElementRank(decoders[i], ranks[i]);
        }
    }
    // Once the ranks are restored, the same file opens again, which shows that the previous
    // failure came from the lowered ranks.
    EXPECT_TRUE(GStreamerSource::openFile(folder + "/whole.mp4", &error)) << error;
}

TEST_F(VideoFileSource, AVideoThatBreaksOffGivesItsFramesThenTheReason)
{
    const std::string whole = dir.path() + "/whole.mp4";
    ASSERT_TRUE(test::ffmpeg(
        "-f lavfi -i testsrc=size=320x240:rate=30 -t 4 -c:v libx264 -g 10 -pix_fmt yuv420p -movflags +faststart " + whole));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir.path() + "/cut.mp4";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    std::string error;
    auto source = GStreamerSource::openFile(cut, &error);
    ASSERT_TRUE(source) << error;
    std::size_t frames = 0;
    while (source->frame(frames)) {
        ++frames;
    }
    // More than one keyframe interval must decode before the break, but fewer than the 120 frames
    // of the whole video.
    EXPECT_GT(frames, 10u);
    EXPECT_LT(frames, 120u);
    // After the last decodable frame, failure() must say that the video breaks off.
    EXPECT_NE(source->failure().find("breaks off"), std::string::npos) << source->failure();
}

} // namespace
} // namespace tamblin::platform::camera
