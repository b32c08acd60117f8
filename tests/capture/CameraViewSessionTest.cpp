/*
 * Runs a full automatic tablet session on rendered frames and checks that the screen photographs
 * exactly the frames the tracker calls key frames. The same frames first go through a standalone
 * Tracker, fed the way the capture feeds it, to get the expected key frame indices and metadata
 * lines. The view then receives each frame through captureOutputDidOutputSampleBuffer. Its photo
 * files, icon, review images and corners are compared with that reference, and so are the metadata
 * and delegate calls written on finishing.
 */
#include "CaptureScreenFixture.h"
#include "capture/LiveView.h"
#include "capture/SyntheticCameraSource.h"
#include "synth/SequenceGenerator.h"
#include "tracker/GrayConversion.h"
#include "tracker/Tracker.h"

#include <regex>

namespace tamblin::capture::test {
namespace {

namespace fs = std::filesystem;

using CaptureTablet = CaptureScreenTest;

TEST_F(CaptureTablet, AutomaticSessionPhotographsTheTrackersKeyFramesAndFinishesAProject)
{
    // Ten frames over a 20-degree orbit, which must yield the at least two key frames the assert
    // below demands.
    synth::SequenceOptions options;
    options.frames = 10;
    options.degrees = 20;
    // Rendered once: both the tracker alone and the capture see these frames.
    std::vector<platform::camera::VideoFrame> frames;
    {
        SyntheticCameraSource source(options);
        for (int i = 0; i < options.frames; ++i) {
            // The frames are copied out so both runs see identical pixels and attitudes; the
            // source itself is dropped at the end of the block.
            frames.push_back(*source.frame(std::size_t(i)));
        }
    }

    // The tracker on its own, fed as the capture feeds it.
    std::vector<std::size_t> keyFrames;
    std::vector<std::string> expectedLines;
    {
        tracker::Tracker reference;
        // One byte per pixel, reused for every frame.
        std::vector<std::uint8_t> grey(std::size_t(options.width) * std::size_t(options.height));
        for (int i = 0; i < options.frames; ++i) {
            const platform::camera::VideoFrame* frame = &frames[std::size_t(i)];
            tracker::frameToGray(frame->bgra.data(), grey.data(), frame->width, frame->height);
            const auto rotation = cameraRotationFromAttitude(frame->attitude);
            // Only TS_OK_KEYFRAME counts as a key frame. For each one, the expected metadata line
            // is the quaternion text of that frame's rotation.
            if (reference.processFrame(frame->bgra.data(), grey.data(), frame->width, frame->height, rotation, false)
                == tracker::TS_OK_KEYFRAME) {
                keyFrames.push_back(std::size_t(i));
                expectedLines.push_back(quaternionText(gyroDataFromRotation(rotation)));
            }
        }
    }
    ASSERT_GE(keyFrames.size(), 2u) << "the orbit must give the tracker key frames to photograph";

    // The screen as the window opens it: nobody turns the switch.
    CameraView& view = open(true);
    ASSERT_TRUE(view.isAutomaticSwitchShown() && view.isAutomaticSwitchOn());
    std::vector<std::size_t> photographed;
    for (int i = 0; i < options.frames; ++i) {
        // If the count rises while a frame is handled, that frame was photographed.
        const int before = view.m_numberOfPictures;
        view.captureOutputDidOutputSampleBuffer(frames[std::size_t(i)]);
        if (view.m_numberOfPictures > before) {
            photographed.push_back(std::size_t(i));
        }
    }
    EXPECT_EQ(photographed, keyFrames);
    view.waitForPhotos();

    const std::string project = view.projectName;
    const std::vector<std::string> names = photosIn(folder());
    ASSERT_EQ(names.size(), keyFrames.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        char prefix[32];
        // %02zu pads the index to two digits, so each name must be image_00_ and so on, then a
        // 36-character upper-case hex-and-dash id, then .jpg.
        std::snprintf(prefix, sizeof prefix, "image_%02zu_", i);
        EXPECT_TRUE(std::regex_match(names[i], std::regex(std::string(prefix) + "[0-9A-F-]{36}\\.jpg"))) << names[i];
        EXPECT_EQ(decodedSize(folder() + "/" + names[i]), QSize(1280, 720)) << names[i];
        EXPECT_EQ(fs::path(view.filePathArray[i]).filename().string(), names[i]);
    }
    EXPECT_EQ(decodedSize(folder() + "/icon.jpg"), QSize(120, 120));
    EXPECT_EQ(view.resizedImageArray.size(), keyFrames.size());
    // Photos keep the full 1280x720 frame, but the review copy is 200x113 because 720 * 200 / 1280
    // = 112.5 rounds to 113.
    EXPECT_EQ(view.resizedReviewImageArray.front().size(), QSize(200, 113));
    EXPECT_FALSE(view.liveView()->corners().empty()) << "the tracked corners show over the picture";

    view.Finish();
    ASSERT_NE(view.review(), nullptr);
    // Finishing writes one newline-terminated metadata line per photo. It asks the delegate to
    // create the photoscene and then go to the gallery, marks the project as the user's, clears
    // the project name and hides the view.
    view.didFinishCapture(*view.review());
    std::string expectedMetadata;
    for (const std::string& line : expectedLines) {
        expectedMetadata += line + "\n";
    }
    EXPECT_EQ(::tamblin::test::readFile(documents.file(project + "/metadata")), expectedMetadata);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"CreateLocalPhotoscene " + project, "CameraToGallery"}));
    EXPECT_TRUE(store.ProjectIsFromUser(project));
    EXPECT_TRUE(view.projectName.empty());
    EXPECT_FALSE(view.visible);
}

} // namespace
} // namespace tamblin::capture::test
