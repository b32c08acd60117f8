/*
 * Tests that the tablet capture screen photographs frames decoded from video files through
 * GStreamer the way it photographs live frames. The first test plays a synthetic orbit twice: once
 * as frames that carry the device attitude, and once as an encoded MP4 with no motion data. It
 * compares how many frames each run photographs and how closely each photo matches its frame. The
 * second test feeds one frame of a rotation-tagged portrait video in manual mode and checks that
 * the photo is upright and at the video's full size.
 */
#include "CaptureScreenFixture.h"
#include "capture/SyntheticCameraSource.h"
#include "platform/camera/GStreamerSource.h"
#include "support/VideoFixtures.h"
#include "synth/SequenceGenerator.h"

namespace tamblin::capture::test {
namespace {

using VideoCapture = CaptureScreenTest;

// Mean absolute difference of the grey levels, 0..255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    // b is scaled to a's size so both images are sampled at the same pixel positions, which lets a
    // 1280x720 photo be compared with a frame image of another size.
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8).scaled(ga.size());
    double sum = 0;
    // Every fourth row and column is sampled, and the divisor in the return counts those samples:
    // a 1280x720 image gives 320 * 180 = 57600 samples.
    for (int y = 0; y < ga.height(); y += 4) {
        for (int x = 0; x < ga.width(); x += 4) {
            sum += std::abs(int(ga.constScanLine(y)[x]) - int(gb.constScanLine(y)[x]));
        }
    }
    return sum / ((ga.height() / 4.0) * (ga.width() / 4.0));
}

// Every frame through a new tablet capture screen in automatic mode; the
// frames at which a photo was taken.
std::vector<std::size_t> photographedFrames(CameraView& view, const std::function<std::optional<camera::VideoFrame>()>& next)
{
    view.switchValueChanged(true);
    std::vector<std::size_t> photographed;
    for (std::size_t i = 0;; ++i) {
        const std::optional<camera::VideoFrame> frame = next();
        if (!frame) {
            break;
        }
        // A photo is detected when the picture count rises across one frame, so each frame that
        // produced a photo records its index once.
        const int before = view.m_numberOfPictures;
        view.captureOutputDidOutputSampleBuffer(*frame);
        if (view.m_numberOfPictures > before) {
            photographed.push_back(i);
        }
    }
    // Waits for the queued writes so the caller finds every photo on disk.
    view.waitForPhotos();
    return photographed;
}

// The orbit as a video, which carries no motion data, is photographed about
// as often as the same frames with the device's attitude (the turn of the
// view is read from the pictures), and each photo is the full picture of
// its frame.
TEST_F(VideoCapture, AnOrbitVideoIsPhotographedAsOftenAsWithTheDevicesAttitude)
{
    synth::SequenceOptions options;
    options.frames = 24;
    options.degrees = 48;
    std::vector<camera::VideoFrame> frames;
    std::vector<QImage> images;
    {
        SyntheticCameraSource orbit(options);
        for (int i = 0; i < options.frames; ++i) {
            frames.push_back(*orbit.frame(std::size_t(i)));
            images.push_back(::tamblin::test::imageOfFrame(frames.back()));
        }
    }
    // These frames carry an attitude, so this first run sets the photo count that the video run is
    // held to.
    ASSERT_TRUE(frames.front().attitude.has_value());
    std::size_t played = 0;
    const std::vector<std::size_t> expected = photographedFrames(open(true), [&]() -> std::optional<camera::VideoFrame> {
        // played counts the frames handed out; past the end the lambda returns nullopt, which ends
        // the loop in photographedFrames.
        return played < frames.size() ? std::optional(frames[played++]) : std::nullopt;
    });
    ASSERT_GE(expected.size(), 4u) << "the orbit must give the tracker key frames to photograph";

    const std::string path = ::tamblin::test::encodeVideo(images, documents.path(), "orbit.mp4");
    ASSERT_FALSE(path.empty());
    std::string error;
    auto video = camera::GStreamerSource::openFile(path, &error);
    ASSERT_TRUE(video) << error;
    CameraView& view = open(true);
    const std::vector<std::size_t> photographed = photographedFrames(view, [&] {
        // An empty optional from the file source ends the loop in photographedFrames.
        std::optional<camera::VideoFrame> frame = video->frame(0);
        EXPECT_TRUE(!frame || !frame->attitude) << "a video has no motion data";
        return frame;
    });
    EXPECT_EQ(video->failure(), "");
    // Together the two checks keep the ratio between 3/4 and 4/3: with 8 expected photos, 6 to 10
    // pass (4*6 = 24 >= 24, 3*10 = 30 <= 32), while 11 fails (33 > 32).
    EXPECT_GE(4 * photographed.size(), 3 * expected.size())
        << photographed.size() << " photos, " << expected.size() << " with the attitude";
    EXPECT_LE(3 * photographed.size(), 4 * expected.size())
        << photographed.size() << " photos, " << expected.size() << " with the attitude";
    const std::vector<std::string> names = photosIn(folder());
    ASSERT_EQ(names.size(), photographed.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QImage photo(QString::fromStdString(folder() + "/" + names[i]));
        ASSERT_EQ(photo.size(), QSize(1280, 720)) << names[i];
        // The i-th photo is paired with the i-th photographed frame; a mean grey difference under
        // 6 of 255 shows the photo holds that frame's whole picture.
        EXPECT_LT(meanDifference(photo, images[photographed[i]]), 6.0) << names[i];
    }
}

// A phone's portrait video: the photo is the upright full picture, not the
// tracker's fitted frame.
TEST_F(VideoCapture, APortraitVideoGivesUprightFullSizePhotos)
{
    const std::string sideways = documents.path() + "/sideways.mp4";
    // The source is 360x640 with a blue band over its top 160 rows and is transposed to 640x360 on
    // disk; the 90-degree rotation tag then asks the reader to turn it upright again.
    ASSERT_TRUE(::tamblin::test::ffmpeg("-f lavfi -i color=c=red:s=360x640:r=30,drawbox=x=0:y=0:w=360:h=160:color=blue:t=fill "
                                        "-t 0.2 -vf transpose=1 -c:v libx264 -pix_fmt yuv420p "
                                        + sideways));
    const std::string path = ::tamblin::test::withRotationTag(sideways, 90);
    std::string error;
    auto video = camera::GStreamerSource::openFile(path, &error);
    ASSERT_TRUE(video) << error;
    const std::optional<camera::VideoFrame> frame = video->frame(0);
    ASSERT_TRUE(frame);

    CameraView& view = open(true);
    view.setAutomatic(false); // manual mode: the next frame is photographed
    view.recordVideo();
    view.captureOutputDidOutputSampleBuffer(*frame);
    view.waitForPhotos();
    const std::vector<std::string> names = photosIn(folder());
    ASSERT_EQ(names.size(), 1u);
    const QImage photo(QString::fromStdString(folder() + "/" + names[0]));
    ASSERT_EQ(photo.size(), QSize(360, 640));
    // Pixel (180, 40) lies in the blue band and (180, 600) in the red below it, so these checks
    // fail if the photo comes out turned or upside down.
    EXPECT_GT(qBlue(photo.pixel(180, 40)), 200);
    EXPECT_LT(qRed(photo.pixel(180, 40)), 60);
    EXPECT_GT(qRed(photo.pixel(180, 600)), 200);
    EXPECT_LT(qBlue(photo.pixel(180, 600)), 60);
}

} // namespace
} // namespace tamblin::capture::test
