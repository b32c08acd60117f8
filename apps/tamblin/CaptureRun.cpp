/*
 * Supports a capture run from the command line, with no window. prepareNewProject finds the
 * documents folder and refuses a name that is already taken. commandLineCaptureEnvironment builds
 * the camera view's environment. waitForCapturePhotos runs the event loop until the view stops
 * capturing, then waits for the photos. finishCommandLineCapture finishes the view and reports
 * each photo. CommandLineCaptureOwner is the delegate the view calls back; its registered and
 * registrationError fields carry the outcome of registration to finishCommandLineCapture, which
 * reads them only after didFinishCapture.
 */
#include "CaptureRun.h"

#include "CaptureCommand.h"
#include "capture/CaptureRegistration.h"
#include "platform/Device.h"
#include "platform/Paths.h"
#include "platform/RunLoop.h"
#include "storage/CoreObj.h"

#include <QEventLoop>
#include <QImageReader>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace tamblin::app {

namespace {

// QImageReader reads only the header to get the size. An invalid size gives the text "unreadable",
// which finishCommandLineCapture treats as "not written"; a 4032 by 3024 JPEG gives "4032x3024".
std::string imageSize(const std::string& path)
{
    const QSize size = QImageReader(QString::fromStdString(path)).size();
    return size.isValid() ? std::to_string(size.width()) + "x" + std::to_string(size.height()) : "unreadable";
}

// The error check comes last because file_size reports a failure as the largest unsigned value,
// which would pass the "> 0" test on its own.
bool nonEmptyFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 && !error;
}

} // namespace

// Only names that isSafeProjectName accepts are removed, so the removal cannot reach outside one
// folder under documents; removal errors are dropped.
void CommandLineCaptureOwner::deleteFolder(const std::string& name, bool)
{
    if (isSafeProjectName(name)) {
        std::error_code ignored;
        std::filesystem::remove_all(m_documents + "/" + name, ignored);
    }
}

// Returns true even when saving fails; the failure shows up later as registered differing from the
// project name.
bool CommandLineCaptureOwner::CreateLocalPhotoscene(const std::string& name, bool fromMail)
{
    capture::registerCapturedProject(m_store, name, fromMail);
    // Registered only when the registry on disk says so: a project the next
    // command cannot find is no capture.
    if (m_store.SaveUserData(&registrationError)) {
        registered = name;
    }
    return true;
}

// documents is filled in even when false is returned. An empty project name skips the "exists
// already" check.
bool prepareNewProject(const std::string& project, std::string& documents, std::ostream& out)
{
    documents = platform::paths::documents();
    if (!project.empty() && std::filesystem::exists(documents + "/" + project)) {
        out << "capture: a project named " << project << " exists already\n";
        return false;
    }
    platform::paths::ensureFolder(documents);
    return true;
}

// The orientation is read once here, and the lambda returns that same value for the whole run.
// startSession is false, so the caller must start the session itself.
capture::CameraView::Environment commandLineCaptureEnvironment(platform::camera::DeviceRegistry& devices, storage::CoreObj& store,
                                                               const std::string& documents, bool tablet,
                                                               const std::string& project)
{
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
    environment.firstProjectName = project;
    return environment;
}

// Polls at most 500 times at 20 ms, about 10 seconds, spinning a nested event loop so that queued
// stills can be delivered. waitForPhotos runs whether or not capturing has stopped by then.
void waitForCapturePhotos(capture::CameraView& view)
{
    for (int i = 0; i < 500 && view.m_bIsCapturing; ++i) {
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
    }
    view.waitForPhotos();
}

int finishCommandLineCapture(capture::CameraView& view, const CommandLineCaptureOwner& owner,
                             const std::vector<CapturedPhoto>& photos, std::ostream& out)
{
    const std::string project = view.projectName;
    const std::string folder = view.projectFolder();
    // With 3 photos this prints "3 photos taken" and returns 1 without calling Finish.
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
    // Sorting the names makes find_if pick the alphabetically first file that carries each photo's
    // prefix.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::size_t written = 0;
    for (const CapturedPhoto& photo : photos) {
        char prefix[32];
        // Photo 7 gives "image_07_" and photo 12 gives "image_12_"; rfind(prefix, 0) == 0 is a
        // starts-with test.
        std::snprintf(prefix, sizeof prefix, "image_%02d_", photo.number);
        const auto name = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
        const std::string size
            = name != names.end() && nonEmptyFile(folder + "/" + *name) ? imageSize(folder + "/" + *name) : "unreadable";
        // A missing file, an empty file and an unreadable header all count as not written.
        const bool onDisk = size != "unreadable";
        written += onDisk ? 1 : 0;
        out << "photo " << photo.number << "  frame " << photo.frame << "  " << (onDisk ? *name + "  " + size : "(not written)")
            << "\n";
    }
    out << written << " photos, icon.jpg and metadata in " << folder << "\n";
    if (written < photos.size()) {
        out << "capture: " << photos.size() - written << " of " << photos.size()
            << " photos could not be written (is the disk full?)\n";
    }
    // Registration is checked only after every photo line has been printed.
    if (owner.registered != project) {
        out << "capture: the project could not be registered: " << owner.registrationError << "\n";
        return 1;
    }
    out << "registered with status \"to_create\" and photo-scene identifier \"-1\"\n";
    // The exit status is 0 only when registration succeeded and every photo reached disk.
    return written == photos.size() ? 0 : 1;
}

} // namespace tamblin::app
