#include "CaptureCommand.h"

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

// The main controller's part in a capture run from the command line:
// registration as a finished capture is registered, folder removal, leaving.
class CommandLineCaptureOwner final : public capture::CameraViewDelegate {
public:
    CommandLineCaptureOwner(storage::CoreObj& store, std::string documents)
        : m_store(store), m_documents(std::move(documents)) { }
    bool left = false;
    std::string registered;

    void deleteFolder(const std::string& name, bool) override
    {
        if (isSafeProjectName(name)) {
            std::error_code ignored;
            std::filesystem::remove_all(m_documents + "/" + name, ignored);
        }
    }
    void CameraToGallery() override { left = true; }
    bool CreateLocalPhotoscene(const std::string& name, bool fromMail) override
    {
        capture::registerCapturedProject(m_store, name, fromMail);
        registered = name;
        return true;
    }

private:
    storage::CoreObj& m_store;
    std::string m_documents;
};

struct Photo {
    int number = 0;
    std::size_t frame = 0;
};

struct DroppedTap {
    std::size_t frame = 0;
    std::string reason;
};

// Frames of another size than the recording's, in runs of one size.
struct SizeRun {
    std::size_t first = 0;
    std::size_t last = 0;
    int width = 0;
    int height = 0;
};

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
    for (int waited = 0; !done() && waited < milliseconds; waited += 20) {
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return done();
}

std::string imageSize(const std::string& path)
{
    const QSize size = QImageReader(QString::fromStdString(path)).size();
    return size.isValid() ? std::to_string(size.width()) + "x" + std::to_string(size.height()) : "unreadable";
}

} // namespace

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
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i + 1 >= arguments.size()) {
            return platform::fail(error, "missing value after " + argument);
        }
        const std::string& value = arguments[++i];
        if (argument == "--sequence") {
            request.sequence = value;
        } else if (argument == "--device") {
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
            const auto taps = synth::parseFrameList(value);
            if (!taps) {
                return platform::fail(error, "--taps takes frame numbers such as 3,7,10-12");
            }
            request.taps = *taps;
        } else {
            return platform::fail(error, "unknown option " + argument);
        }
    }
    if (request.sequence.empty()) {
        return platform::fail(error, "--sequence DIR is required");
    }
    return true;
}

int runCapture(const CaptureRequest& request, std::ostream& out)
{
    std::string error;
    const auto source = camera::SequenceSource::open(request.sequence, &error);
    if (!source) {
        out << "capture: " << error << "\n";
        return 1;
    }
    const bool tablet = request.tablet.value_or(platform::Device::shared().isTablet());
    if (tablet && (source->width() < 1280 || source->height() < 720)) {
        out << "capture: the frames are " << source->width() << "x" << source->height()
            << "; a tablet capture needs frames of at least 1280x720 (tamblin-synth --size 1280x720)\n";
        return 1;
    }
    const std::string documents = platform::paths::documents();
    if (!request.project.empty() && std::filesystem::exists(documents + "/" + request.project)) {
        out << "capture: a project named " << request.project << " exists already\n";
        return 1;
    }
    platform::paths::ensureFolder(documents);

    camera::DeviceRegistry devices;
    devices.connect(std::make_shared<camera::CaptureDevice>("sequence", camera::MediaType::Video, camera::Position::Back, source,
                                                            camera::CaptureDevice::Capabilities{}));
    storage::CoreObj& store = storage::CoreObj::sharedCoreObj();
    CommandLineCaptureOwner owner(store, documents);
    capture::CameraView::Environment environment;
    environment.runLoop = platform::RunLoop::main();
    environment.devices = &devices;
    environment.store = &store;
    environment.documents = documents;
    environment.tablet = tablet;
    const int orientation = int(platform::Device::shared().orientation());
    environment.statusBarOrientation = [orientation] { return orientation; };
    environment.liveOverlay = false;
    environment.startSession = false;
    environment.firstProjectName = request.project;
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
    QTimer stalled;
    stalled.setSingleShot(true);
    stalled.setInterval(15000);
    QObject::connect(&stalled, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::vector<Photo> photos;
    std::vector<DroppedTap> dropped;
    std::vector<SizeRun> otherSizes;
    std::size_t lastFrame = 0;
    std::size_t framesSeen = 0;
    view.frameObserver = [&](const camera::VideoFrame& frame) {
        ++framesSeen;
        lastFrame = frame.index;
        noteFrameSize(otherSizes, frame, source->width(), source->height());
        if (!tablet && request.taps.count(int(frame.index)) != 0) {
            // A recording can wait: the next frame comes only after this
            // one is handled, so the still before is finished first and
            // every tap is a photo of its own frame.
            if (!waitUntil([&view] { return !view.m_bIsCapturing; }, 15000)) {
                dropped.push_back({frame.index, "the photo before was still being written after 15 s"});
            } else {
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
        if (frame.index + 1 >= source->frameCount()) {
            loop.quit();
        } else {
            stalled.start();
        }
    };
    camera::CaptureSession* session = view.captureManager().session();
    session->setPace(camera::CaptureSession::Pace::AsFastAsTaken);
    session->startRunning();
    stalled.start();
    loop.exec();
    session->stopRunning();
    // Handset stills still on their way, then every photo on disk.
    waitUntil([&view] { return !view.m_bIsCapturing; }, 10000);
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

    const std::string project = view.projectName;
    const std::string folder = view.projectFolder();
    if (framesSeen < source->frameCount()) {
        out << "capture: the sequence stopped after frame " << lastFrame << " of " << source->frameCount()
            << " (a frame could not be read); finishing with the photos taken\n";
    }
    if (view.m_numberOfPictures < 4) {
        out << "capture: " << view.m_numberOfPictures
            << " photos taken; a capture is finished with at least 4, so the project was not kept\n";
        view.returnToHomeScreen();
        return 1;
    }
    view.Finish();
    if (view.review() == nullptr) {
        out << "capture: the review did not open\n";
        return 1;
    }
    view.didFinishCapture(*view.review());
    out << "project " << project << "\n";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const Photo& photo : photos) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "image_%02d_", photo.number);
        const auto name = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
        out << "photo " << photo.number << "  frame " << photo.frame << "  "
            << (name != names.end() ? *name + "  " + imageSize(folder + "/" + *name) : "(not written)") << "\n";
    }
    out << photos.size() << " photos, icon.jpg and metadata in " << folder << "\n";
    out << "registered with status \"to_create\" and photo-scene identifier \"-1\"\n";
    return owner.registered == project ? 0 : 1;
}

int runCaptureCommand(const QStringList& arguments, std::ostream& out)
{
    std::vector<std::string> rest;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        rest.push_back(arguments.at(i).toStdString());
    }
    CaptureRequest request;
    std::string error;
    if (!parseCaptureRequest(rest, request, &error)) {
        out << "capture: " << error << "\n"
            << "usage: tamblin capture --sequence DIR [--device tablet|phone] [--project NAME] [--taps LIST]\n";
        return 2;
    }
    return runCapture(request, out);
}

} // namespace tamblin::app
