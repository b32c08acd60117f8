/*
 * Runs a capture from the command line. A video goes to runVideoCapture; a frame sequence is
 * played through the real CameraView as a tablet or a handset. A frame observer takes stills at
 * the requested tap frames on a handset, or notes the photos a tablet view took by itself. It also
 * records frames of another size and taps that took no photo. The Qt event loop ends at the last
 * frame or after 15 s without a frame. The code then waits for pending stills, reports problems,
 * and hands the photos to finishCommandLineCapture.
 */
#include "CaptureCommand.h"

#include "CaptureRun.h"
#include "VideoCaptureCommand.h"

#include "capture/CameraView.h"
#include "capture/CaptureRegistration.h"
#include "platform/Device.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RunLoop.h"
#include "platform/camera/FrameSources.h"
#include "storage/CoreObj.h"
#include "synth/SequenceOptions.h"

#include <QEventLoop>
#include <QImageReader>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace tamblin::app {

namespace camera = platform::camera;

namespace {

// A requested tap that produced no photo, with the reason printed in the report.
struct DroppedTap {
    std::size_t frame = 0;
    std::string reason;
};

// Frames of another size than the recording's, in runs of one size.
struct SizeRun {
    // first and last are inclusive frame indices.
    std::size_t first = 0;
    std::size_t last = 0;
    int width = 0;
    int height = 0;
};

// Extends the last run only for the very next index at the same size. So frames 5, 6 and 7 at
// 640x480 make one run 5-7, and frame 9 at that size starts a new run.
void noteFrameSize(std::vector<SizeRun>& runs, const camera::VideoFrame& frame, int width, int height)
{
    if (frame.width == width && frame.height == height) {
        return;
    }
    if (!runs.empty() && runs.back().last + 1 == frame.index && runs.back().width == frame.width
        && runs.back().height == frame.height) {
        runs.back().last = frame.index;
        return;
    }
    runs.push_back({frame.index, frame.index, frame.width, frame.height});
}

// Runs the loop until done() or the time is up; true when done.
bool waitUntil(const std::function<bool()>& done, int milliseconds)
{
    // Polls every 20 ms inside a nested event loop so that queued Qt events keep running. A limit
    // of 15000 ms allows up to 750 rounds, and done() is asked once more at the end.
    for (int waited = 0; !done() && waited < milliseconds; waited += 20) {
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return done();
}

} // namespace

// Accepts 1 to 100 characters: ASCII letters, digits, '_', '-', '.' and space. A leading dot or
// space is refused, which rules out "." and "..", and no '/' can get through.
bool isSafeProjectName(const std::string& name)
{
    if (name.empty() || name.size() > 100 || name.front() == '.' || name.front() == ' ') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'
            || c == ' ';
    });
}

bool parseCaptureRequest(const std::vector<std::string>& arguments, CaptureRequest& request, std::string* error)
{
    // Every option takes a value, so the loop consumes pairs. A lone last word fails as a missing
    // value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i + 1 >= arguments.size()) {
            return platform::fail(error, "missing value after " + argument);
        }
        const std::string& value = arguments[++i];
        if (argument == "--sequence") {
            request.sequence = value;
        } else if (argument == "--video") {
            request.video = value;
        } else if (argument == "--device") {
            // Without --device, request.tablet stays unset, and runCapture asks the device what it
            // is.
            if (value != "tablet" && value != "phone") {
                return platform::fail(error, "--device takes tablet or phone");
            }
            request.tablet = value == "tablet";
        } else if (argument == "--project") {
            if (!isSafeProjectName(value)) {
                return platform::fail(
                    error, "a project name is made of letters, digits, spaces, '_', '-' and '.', and does not start with a dot");
            }
            request.project = value;
        } else if (argument == "--taps") {
            // parseFrameList gives an empty optional when the list cannot be parsed.
            const auto taps = synth::parseFrameList(value);
            if (!taps) {
                return platform::fail(error, "--taps takes frame numbers such as 3,7,10-12");
            }
            request.taps = *taps;
        } else {
            return platform::fail(error, "unknown option " + argument);
        }
    }
    // Exactly one source is allowed: giving both, or neither, fails.
    if (request.sequence.empty() == request.video.empty()) {
        return platform::fail(error, "one of --sequence DIR or --video FILE is required");
    }
    if (!request.video.empty() && !request.taps.empty()) {
        return platform::fail(error, "--taps is for sequences; a video is photographed at the tracker's key frames");
    }
    return true;
}

int runCapture(const CaptureRequest& request, std::ostream& out)
{
    if (!request.video.empty()) {
        return runVideoCapture(request, out);
    }
    std::string error;
    const auto source = camera::SequenceSource::open(request.sequence, &error);
    if (!source) {
        out << "capture: " << error << "\n";
        return 1;
    }
    // A tablet capture needs frames of at least 1280x720. For a handset, any size is accepted.
    const bool tablet = request.tablet.value_or(platform::Device::shared().isTablet());
    if (tablet && (source->width() < 1280 || source->height() < 720)) {
        out << "capture: the frames are " << source->width() << "x" << source->height()
            << "; a tablet capture needs frames of at least 1280x720 (tamblin-synth --size 1280x720)\n";
        return 1;
    }
    std::string documents;
    // Fails when the project cannot be prepared. On success it fills documents.
    if (!prepareNewProject(request.project, documents, out)) {
        return 1;
    }

    camera::DeviceRegistry devices;
    devices.connect(std::make_shared<camera::CaptureDevice>("sequence", camera::MediaType::Video, camera::Position::Back, source,
                                                            camera::CaptureDevice::Capabilities{}));
    storage::CoreObj& store = storage::CoreObj::sharedCoreObj();
    CommandLineCaptureOwner owner(store, documents);
    const capture::CameraView::Environment environment
        = commandLineCaptureEnvironment(devices, store, documents, tablet, request.project);
    // Each device kind is built with its own view name.
    capture::CameraView view(tablet ? "CameraView" : "CameraView-IPhone", environment);
    view.setDelegate(&owner);
    view.Init();
    view.viewDidAppear();
    if (tablet) {
        view.switchValueChanged(true);
    }

    // Frames come as fast as the screen takes them; the run ends with the
    // last frame, or when the sequence stops delivering (a damaged frame).
    QEventLoop loop;
    // Every frame restarts this timer, so it fires only after 15 s without a frame.
    QTimer stalled;
    stalled.setSingleShot(true);
    stalled.setInterval(15000);
    QObject::connect(&stalled, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::vector<CapturedPhoto> photos;
    std::vector<DroppedTap> dropped;
    std::vector<SizeRun> otherSizes;
    std::size_t lastFrame = 0;
    std::size_t framesSeen = 0;
    view.frameObserver = [&](const camera::VideoFrame& frame) {
        ++framesSeen;
        lastFrame = frame.index;
        noteFrameSize(otherSizes, frame, source->width(), source->height());
        // Taps apply only on a handset. A tablet takes its photos without them.
        if (!tablet && request.taps.count(int(frame.index)) != 0) {
            // A recording can wait: the next frame comes only after this
            // one is handled, so the still before is finished first and
            // every tap is a photo of its own frame.
            if (!waitUntil([&view] { return !view.m_bIsCapturing; }, 15000)) {
                dropped.push_back({frame.index, "the photo before was still being written after 15 s"});
            } else {
                // A photo counts only when the view's file list grew. For a handset,
                // m_numberOfPictures after the shot is stored with the frame.
                const int before = int(view.filePathArray.size());
                view.takeStillImage();
                if (int(view.filePathArray.size()) > before) {
                    photos.push_back({view.m_numberOfPictures, frame.index});
                } else {
                    dropped.push_back({frame.index,
                                       view.m_numberOfPictures >= capture::CameraView::kMaxPictures
                                           ? "the project holds its most photos"
                                           : "the shutter did not take it"});
                }
            }
        } else if (tablet && int(photos.size()) < view.m_numberOfPictures) {
            photos.push_back({view.m_numberOfPictures - 1, frame.index});
        }
        // The last frame ends the loop. Any earlier frame restarts the stall timer.
        if (frame.index + 1 >= source->frameCount()) {
            loop.quit();
        } else {
            stalled.start();
        }
    };
    camera::CaptureSession* session = view.captureManager().session();
    session->setPace(camera::CaptureSession::Pace::AsFastAsTaken);
    session->startRunning();
    // Started before the first frame too, so a sequence that delivers nothing still ends after 15
    // s.
    stalled.start();
    loop.exec();
    session->stopRunning();
    // Handset stills still on their way, then every photo on disk.
    waitUntil([&view] { return !view.m_bIsCapturing; }, 10000);
    // Waits until every photo is on disk, after the pending handset still has finished.
    view.waitForPhotos();
    for (const SizeRun& run : otherSizes) {
        out << "capture: frame"
            << (run.first == run.last ? " " + std::to_string(run.first)
                                      : "s " + std::to_string(run.first) + "-" + std::to_string(run.last))
            << (run.first == run.last ? " is " : " are ") << run.width << "x" << run.height << ", not the recording's "
            << source->width() << "x" << source->height() << "; "
            << (tablet ? "a tablet takes photos only of frames of at least 1280x720, so none came from them"
                       : "photos from them keep that size")
            << "\n";
    }
    for (const DroppedTap& tap : dropped) {
        out << "capture: the tap at frame " << tap.frame << " took no photo: " << tap.reason << "\n";
    }

    // Fewer frames than the sequence holds means the sequence stopped delivering. The photos taken
    // so far are still finished.
    if (framesSeen < source->frameCount()) {
        out << "capture: the sequence stopped after frame " << lastFrame << " of " << source->frameCount()
            << " (a frame could not be read); finishing with the photos taken\n";
    }
    return finishCommandLineCapture(view, owner, photos, out);
}

int runCaptureCommand(const QStringList& arguments, std::ostream& out)
{
    std::vector<std::string> rest;
    // Starts at 1 to skip the command word itself. The rest goes to parseCaptureRequest.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        rest.push_back(arguments.at(i).toStdString());
    }
    CaptureRequest request;
    std::string error;
    if (!parseCaptureRequest(rest, request, &error)) {
        out << "capture: " << error << "\n"
            << "usage: tamblin capture --sequence DIR [--device tablet|phone] [--project NAME] [--taps LIST]\n"
            << "       tamblin capture --video FILE [--device tablet|phone] [--project NAME]\n";
        // Exit code 2 marks a usage error. Otherwise runCapture's own result is returned.
        return 2;
    }
    return runCapture(request, out);
}

} // namespace tamblin::app
