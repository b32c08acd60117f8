/*
 * Exercises the capture manager and its cameras: stills scaled by a divisor and written to disk,
 * failures and lock errors reported through the delegate, swapping devices, frame delivery from a
 * recorded sequence and a synthetic scene, motion attitudes, and preview tap recognition. The
 * fixture shares a temporary directory, a device registry, a manual run loop and a recording
 * delegate among the tests. Its arrives helper pumps that loop on the test's thread, where the
 * manager's reports are expected to run. Each test connects its camera through addCamera before
 * building the manager.
 */
#include "capture/AVCamCaptureManager.h"
#include "capture/AVCamPreviewView.h"
#include "capture/SyntheticCameraSource.h"
#include "platform/ManualRunLoop.h"
#include "platform/camera/FrameSources.h"
#include "platform/camera/MotionManager.h"
#include "platform/imaging/ImageUtil.h"
#include "support/TempDir.h"
#include "synth/SequenceGenerator.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <future>

namespace tamblin::capture {
namespace {

using namespace platform::camera;

// A three-frame 64 x 48 sequence: frame i is filled with grey 40 + 80 i and
// carries an attitude whose yaw is i; one 160 x 120 still at time 0 (small
// enough that scaling it stays on the calling thread, where ThreadSanitizer
// sees it, and out of Qt's own uninstrumented pool).
std::string writeSequence(const test::TempDir& dir)
{
    std::string frames;
    for (int i = 0; i < 3; ++i) {
        QImage frame(64, 48, QImage::Format_RGB32);
        // Blue stays 255 while red and green take the grey 40, 120 or 200, which is why the frame
        // test reads byte 0 as 255 and bytes 1 and 2 as the grey.
        frame.fill(QColor(40 + 80 * i, 40 + 80 * i, 255));
        frame.save(QString::fromStdString(dir.file("frame_" + std::to_string(i) + ".png")), "PNG");
        // The comma goes only before entries after the first, so the spliced array stays valid
        // JSON; each time is i / 30.0 to match the frameRate of 30.
        frames += std::string(i > 0 ? "," : "") + "{\"index\":" + std::to_string(i) + ",\"image\":\"frame_" + std::to_string(i)
            + ".png\",\"time\":" + std::to_string(i / 30.0)
            + ",\"attitude\":{\"m11\":1,\"m12\":0,\"m13\":0,\"m21\":0,\"m22\":1,\"m23\":0,\"m31\":0,\"m32\":0,\"m33\":1,"
              "\"yaw\":"
            + std::to_string(i) + ",\"pitch\":0,\"roll\":0}}";
    }
    // The still the capture tests scale: 160 × 120 divided by 1.6 becomes the 100 × 75 they
    // expect.
    QImage still(160, 120, QImage::Format_RGB32);
    still.fill(Qt::darkGreen);
    still.save(QString::fromStdString(dir.file("still_0.jpg")), "JPEG");
    test::writeFile(dir.file("sequence.json"),
                    "{\"format\":\"tamblin-capture-sequence\",\"version\":1,\"width\":64,\"height\":48,"
                    "\"frameRate\":30,\"pixelFormat\":\"BGRA\",\"frames\":["
                        + frames + "],\"stills\":[{\"time\":0,\"image\":\"still_0.jpg\"}]}");
    // The directory is returned, and it is what SequenceSource::open is given.
    return dir.path();
}

// Each promise can be set only once, so one delegate serves one success and one failure; a second
// report of the same kind would make set_value throw std::future_error.
class RecordingDelegate : public AVCamCaptureManagerDelegate {
public:
    std::promise<QImage> finished;
    std::promise<CameraError> failed;
    // The other callbacks, in order of arrival, as short labels compared against expected lists.
    std::vector<std::string> calls;
    // Written before the promise is set, so a test that has seen the future ready also sees this
    // thread id.
    std::thread::id stillReportedOn;

    void captureStillImageFinished(const QImage& image) override
    {
        stillReportedOn = std::this_thread::get_id();
        finished.set_value(image);
    }
    void captureStillImageFailedWithError(const CameraError& error) override
    {
        stillReportedOn = std::this_thread::get_id();
        failed.set_value(error);
    }
    void captureManagerDidFailWithError(AVCamCaptureManager&, const CameraError&) override { calls.push_back("manager failed"); }
    void acquiringDeviceLockFailedWithError(const CameraError&) override { calls.push_back("lock failed"); }
    void deviceCountChanged() override { calls.push_back("device count"); }
};

class CameraTest : public ::testing::Test {
protected:
    test::TempDir dir;
    DeviceRegistry devices;
    platform::ManualRunLoop loop; // the managers' run loop, on the test's thread
    RecordingDelegate delegate;

    // Runs the loop until the report has come.
    template <typename T> bool arrives(std::future<T>& report)
    {
        // wait_for with zero only polls; each round runs the loop for up to 20 ms, so the helper
        // gives up after 500 rounds, about ten seconds.
        for (int i = 0; i < 500 && report.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i) {
            loop.waitAndRun(std::chrono::milliseconds(20));
        }
        // Checked again rather than assumed, since the loop may have ended by its count.
        return report.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Connects a back-facing video camera over the given source and returns it, so tests can fail
    // its locks or disconnect it.
    std::shared_ptr<CaptureDevice> addCamera(std::shared_ptr<FrameSource> source, const std::string& id = "back")
    {
        auto camera = std::make_shared<CaptureDevice>(id, MediaType::Video, Position::Back, std::move(source),
                                                      CaptureDevice::Capabilities{});
        devices.connect(camera);
        return camera;
    }
};

TEST(StillScaling, SidesAreDividedAndTruncated)
{
    // Each side is divided and truncated: 801 / 1.6 = 500.625 gives 500, the same as 800; 1936 /
    // 1.6 = 1210.
    EXPECT_EQ(AVCamCaptureManager::scaledStillSize(QSize(801, 600), 1.6), QSize(500, 375));
    EXPECT_EQ(AVCamCaptureManager::scaledStillSize(QSize(800, 600), 1.6), QSize(500, 375));
    EXPECT_EQ(AVCamCaptureManager::scaledStillSize(QSize(2592, 1936), 1.6), QSize(1620, 1210));
}

TEST_F(CameraTest, StillFromASequenceIsScaledAndWritten)
{
    std::string error;
    auto source = SequenceSource::open(writeSequence(dir), &error);
    ASSERT_TRUE(source) << error;
    addCamera(source);
    AVCamCaptureManager manager(loop, devices);
    manager.setDelegate(&delegate);
    CameraError setupError;
    EXPECT_TRUE(manager.setupSessionWithPreset(kPresetPhoto, &setupError));
    ASSERT_TRUE(manager.videoInput());
    // The still output is attached to the session before capturing, as in every capture test here.
    manager.session()->addOutput(manager.stillImageOutput());

    manager.captureStillImageSaveResized(dir.file("image_00_a.jpg"), 1.6);
    auto result = delegate.finished.get_future();
    ASSERT_TRUE(arrives(result));
    EXPECT_TRUE(delegate.stillReportedOn == std::this_thread::get_id()); // on the manager's run loop
    // 160 × 120 / 1.6 = 100 × 75, both in the delivered image and in the written file.
    EXPECT_EQ(result.get().size(), QSize(100, 75));
    EXPECT_EQ(QImage(QString::fromStdString(dir.file("image_00_a.jpg"))).size(), QSize(100, 75));
    const auto connection
        = AVCamCaptureManager::connectionWithMediaType(MediaType::Video, manager.stillImageOutput()->connections());
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->videoOrientation(), VideoOrientation::LandscapeRight);
}

TEST_F(CameraTest, MissingStillReachesTheFailureCall)
{
    // With this source the capture ends in the failure call, and no file is written.
    addCamera(std::make_shared<DrivenSource>());
    AVCamCaptureManager manager(loop, devices);
    manager.setDelegate(&delegate);
    manager.setupSessionWithPreset(kPresetPhoto, nullptr);
    manager.session()->addOutput(manager.stillImageOutput());
    manager.captureStillImageSaveResized(dir.file("never.jpg"), 1.6);
    auto failure = delegate.failed.get_future();
    ASSERT_TRUE(arrives(failure));
    EXPECT_TRUE(delegate.stillReportedOn == std::this_thread::get_id());
    // Only a nonzero code is required; the message is not checked.
    EXPECT_NE(failure.get().code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("never.jpg")));
}

// A camera without frames whose stills wait until the test lets them go.
class GatedStills final : public FrameSource {
public:
    explicit GatedStills(std::string jpeg) : m_jpeg(std::move(jpeg)) { }
    // Releases every waiting and later stillJpeg call; a second call would throw, since the
    // promise can be set once.
    void open() { m_gate.set_value(); }
    double frameRate() const override { return 30; }
    std::optional<VideoFrame> frame(std::size_t) override { return std::nullopt; }
    std::optional<std::string> stillJpeg(double) override
    {
        // Blocks the calling thread until open(); frame never yields anything, so only stills are
        // gated.
        m_opened.wait();
        return m_jpeg;
    }

private:
    std::string m_jpeg;
    std::promise<void> m_gate;
    // Declared after m_gate so that m_gate is constructed when this initialiser takes its future;
    // swapping the two members would read an unconstructed promise.
    std::shared_future<void> m_opened = m_gate.get_future().share();
};

// Leaving the camera while stills are on their way: every still asked for
// is on disk once the manager is gone, and its report, still queued on the
// run loop, reaches no delegate that went with the manager.
TEST_F(CameraTest, StillsInFlightAreWrittenBeforeTheManagerGoesAndReportToNobodyAfter)
{
    QImage still(160, 120, QImage::Format_RGB32);
    still.fill(Qt::darkCyan);
    // Encoded once at quality 0.9 and returned for both stills; 160 × 120 / 1.6 again gives 100 ×
    // 75.
    const QByteArray jpeg = platform::ImageUtil::jpegData(still, 0.9);
    auto source = std::make_shared<GatedStills>(jpeg.toStdString());
    addCamera(source);
    auto gone = std::make_unique<RecordingDelegate>();
    auto manager = std::make_unique<AVCamCaptureManager>(loop, devices);
    manager->setDelegate(gone.get());
    manager->setupSessionWithPreset(kPresetPhoto, nullptr);
    manager->session()->addOutput(manager->stillImageOutput());
    manager->captureStillImageSaveResized(dir.file("first.jpg"), 1.6);
    manager->captureStillImageSaveResized(dir.file("second.jpg"), 1.6);

    // Opened before the reset: the files checked right after it show that the reset waits for
    // stills in flight, which could not finish while the gate was shut.
    source->open();
    manager.reset();
    for (const char* name : {"first.jpg", "second.jpg"}) {
        EXPECT_EQ(QImage(QString::fromStdString(dir.file(name))).size(), QSize(100, 75)) << name;
    }
    gone.reset();
    EXPECT_EQ(loop.runPending(), 2); // both reports ran, and found nobody to tell
}

TEST_F(CameraTest, LockFailuresAreReportedAndChangeNothing)
{
    auto camera = addCamera(std::make_shared<DrivenSource>());
    AVCamCaptureManager manager(loop, devices);
    manager.setDelegate(&delegate);
    manager.setupSessionWithPreset(kPresetPhoto, nullptr);
    // Setup may already have reported, so the list is cleared to compare only what the lock calls
    // cause.
    delegate.calls.clear();

    // Locks keep failing across all four calls below, until failNextLocks(std::nullopt).
    camera->failNextLocks(CameraError{7, "busy"});
    manager.focusAtPoint({0.2, 0.3});
    manager.autoFocusAtPoint({0.2, 0.3});
    manager.exposureAtPoint({0.2, 0.3});
    manager.setFocusMode(FocusMode::Locked);
    // autoFocusAtPoint reports its failure as a manager failure, the other three as lock failures.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"lock failed", "manager failed", "lock failed", "lock failed"}));
    EXPECT_EQ(camera->focusMode(), FocusMode::ContinuousAutoFocus);
    // The camera keeps the focus mode and the centre point of 0.5 it had before the failed calls.
    EXPECT_DOUBLE_EQ(camera->focusPointOfInterest().x, 0.5);

    camera->failNextLocks(std::nullopt);
    manager.autoFocusAtPoint({0.2, 0.3});
    manager.exposureAtPoint({0.7, 0.1});
    EXPECT_EQ(camera->focusMode(), FocusMode::AutoFocus);
    EXPECT_DOUBLE_EQ(camera->focusPointOfInterest().x, 0.2);
    EXPECT_DOUBLE_EQ(camera->exposurePointOfInterest().x, 0.7);
    // Exposing at a point leaves exposure continuous, while the auto-focus call turned focus to
    // AutoFocus.
    EXPECT_EQ(camera->exposureMode(), ExposureMode::ContinuousAutoExposure);
    EXPECT_TRUE(manager.hasExposure());
}

TEST_F(CameraTest, DisconnectAndConnectSwapTheInput)
{
    auto first = addCamera(std::make_shared<DrivenSource>(), "first");
    AVCamCaptureManager manager(loop, devices);
    manager.setDelegate(&delegate);
    manager.setupSessionWithPreset(kPreset1280x720, nullptr);
    EXPECT_EQ(manager.sessionPreset(), kPreset1280x720);
    EXPECT_EQ(manager.videoInput()->device(), first);

    // Removing the camera empties the session's inputs; connecting another makes it the manager's
    // input without a new setup.
    devices.disconnect(first);
    EXPECT_TRUE(manager.session()->inputs().empty());
    auto second = addCamera(std::make_shared<DrivenSource>(), "second");
    ASSERT_TRUE(manager.videoInput());
    EXPECT_EQ(manager.videoInput()->device(), second);
    EXPECT_EQ(manager.session()->inputs().size(), 1u);
    // The list is not cleared after setup, so it holds every device-count report since the
    // delegate was set; three are expected.
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"device count", "device count", "device count"}));
    EXPECT_TRUE(manager.session()->isRunning());
}

TEST_F(CameraTest, SequenceFramesArriveInOrderWithTheirAttitudes)
{
    std::string error;
    auto source = SequenceSource::open(writeSequence(dir), &error);
    ASSERT_TRUE(source) << error;
    auto camera = addCamera(source);
    platform::ManualRunLoop mainLoop;
    CaptureSession session;
    session.setPace(CaptureSession::Pace::AsFastAsTaken);
    session.addInput(CaptureDeviceInput::create(camera, nullptr));
    auto video = std::make_shared<VideoDataOutput>();
    std::vector<VideoFrame> received;
    // Frames are handed over on mainLoop, so received is only touched on this thread and needs no
    // lock.
    video->setSampleBufferDelegate([&received](const VideoFrame& frame, CaptureConnection&) { received.push_back(frame); },
                                   &mainLoop);
    session.addOutput(video);
    session.startRunning();
    // At most 200 rounds of 20 ms, about four seconds, stopping once three frames have arrived.
    for (int i = 0; i < 200 && received.size() < 3; ++i) {
        mainLoop.waitAndRun(std::chrono::milliseconds(20));
    }
    session.stopRunning();
    ASSERT_EQ(received.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const VideoFrame& frame = received[i];
        EXPECT_EQ(frame.index, i);
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 48);
        // 64 pixels × 4 bytes per row.
        EXPECT_EQ(frame.bytesPerRow, 256);
        const int grey = 40 + 80 * static_cast<int>(i);
        EXPECT_EQ(frame.bgra[0], 255); // blue first
        EXPECT_EQ(frame.bgra[1], grey);
        EXPECT_EQ(frame.bgra[2], grey);
        EXPECT_EQ(frame.bgra[3], 255);
        ASSERT_TRUE(frame.attitude.has_value());
        EXPECT_DOUBLE_EQ(frame.attitude->yaw, static_cast<double>(i));
    }

    // The motion sensor plays the same attitudes at its own interval.
    MotionManager motion([&source](double seconds) { return source->attitudeAt(seconds); });
    motion.setDeviceMotionUpdateInterval(1.0 / 60);
    std::vector<double> yaws;
    motion.startDeviceMotionUpdates(mainLoop, [&yaws](const Attitude& attitude) { yaws.push_back(attitude.yaw); });
    // With 1/60 s between updates, 100 ms gives about six; the first, at time 0, has yaw 0, and
    // the last, past frame 2's time of 1/15 s, has yaw 2.
    mainLoop.advance(std::chrono::milliseconds(100));
    motion.stopDeviceMotionUpdates();
    ASSERT_GE(yaws.size(), 5u);
    EXPECT_DOUBLE_EQ(yaws.front(), 0.0);
    EXPECT_DOUBLE_EQ(yaws.back(), 2.0);
    // A manager built without an attitude source reports motion as unavailable.
    EXPECT_FALSE(MotionManager().isDeviceMotionAvailable());
}

TEST_F(CameraTest, SyntheticSceneRendersLiveWithItsAttitudesAndStills)
{
    synth::SequenceOptions options;
    options.frames = 4;
    options.width = 160;
    options.height = 90;
    auto source = std::make_shared<SyntheticCameraSource>(options);
    addCamera(source);
    AVCamCaptureManager manager(loop, devices);
    manager.setDelegate(&delegate);
    manager.setupSessionWithPreset(kPreset1280x720, nullptr);
    CaptureSession& session = *manager.session();
    session.addOutput(manager.stillImageOutput());
    auto video = std::make_shared<VideoDataOutput>();
    std::vector<VideoFrame> received;
    video->setSampleBufferDelegate([&received](const VideoFrame& frame, CaptureConnection&) { received.push_back(frame); },
                                   &loop);
    session.addOutput(video);
    session.setPace(CaptureSession::Pace::AsFastAsTaken);
    session.startRunning();
    for (int i = 0; i < 500 && received.size() < 4; ++i) {
        loop.waitAndRun(std::chrono::milliseconds(20));
    }
    session.stopRunning();
    ASSERT_EQ(received.size(), 4u);
    // A generator built from the same options renders the reference pixels and attitudes, so each
    // delivered frame must match it byte for byte.
    const synth::SequenceGenerator truth(options);
    // 160 × 90 pixels × 4 bytes of BGRA.
    std::vector<std::uint8_t> expected(160 * 90 * 4);
    for (std::size_t i = 0; i < received.size(); ++i) {
        truth.render(static_cast<int>(i), expected.data());
        EXPECT_EQ(received[i].bgra, expected) << i;
        ASSERT_TRUE(received[i].attitude.has_value());
        EXPECT_EQ(received[i].attitude->m, truth.attitude(static_cast<int>(i)).m) << i;
    }
    manager.captureStillImageSaveResized(dir.file("still.jpg"), 1.6);
    auto still = delegate.finished.get_future();
    ASSERT_TRUE(arrives(still));
    // 160 / 1.6 = 100 and 90 / 1.6 = 56.25, truncated to 56.
    EXPECT_EQ(still.get().size(), QSize(100, 56));
}

class TapRecorder : public AVCamPreviewViewDelegate {
public:
    std::vector<std::string> calls;
    void tapToFocus(Point) override { calls.push_back("focus"); }
    void tapToExpose(Point) override { calls.push_back("expose"); }
    void resetFocusAndExpose() override { calls.push_back("reset"); }
};

TEST(PreviewTaps, EachTapCountSendsOnlyItsRequest)
{
    struct Case {
        std::vector<int> taps; // tap counts of successive touches
        std::vector<std::string> expected;
    };
    // A single or double tap reports only after a pause with no further tap, and only the last
    // tap's request is sent; the triple tap reports at once.
    const Case cases[] = {
        {{1}, {"focus"}},
        {{1, 2}, {"expose"}},
        {{1, 2, 3}, {"reset"}},
    };
    for (const Case& c : cases) {
        // A fresh loop and view for each case, so no pending tap timer carries over.
        platform::ManualRunLoop loop;
        AVCamPreviewView view(loop);
        TapRecorder recorder;
        view.setDelegate(&recorder);
        for (int tap : c.taps) {
            // One touch, this touch's tap count, and the point.
            view.touchesBegan(1, tap, {10, 20});
            loop.advance(std::chrono::milliseconds(100));
        }
        // After 100 ms per tap, only the triple tap has reported; the others are still waiting.
        EXPECT_TRUE(c.taps.size() == 3 ? recorder.calls == c.expected : recorder.calls.empty());
        // 300 ms more, 400 ms after the last tap, lets the waiting request through.
        loop.advance(std::chrono::milliseconds(300));
        EXPECT_EQ(recorder.calls, c.expected);
    }
    platform::ManualRunLoop loop;
    AVCamPreviewView view(loop);
    TapRecorder recorder;
    view.setDelegate(&recorder);
    view.touchesBegan(2, 1, {0, 0}); // two fingers do not count
    loop.advance(std::chrono::seconds(1));
    EXPECT_TRUE(recorder.calls.empty());
}

} // namespace
} // namespace tamblin::capture
