/*
 * Runs the import command, which builds a project from existing photos. parseImportRequest turns
 * the arguments into an ImportRequest. runImport takes its settings from the device class and
 * capture.maxPhotos, then calls capture::importPhotos with a progress callback. It prints the
 * skipped, kept and left-out photos and registers the project. runImportCommand joins the two,
 * returning 2 for a usage error and 1 for a failed import.
 */
#include "ImportCommand.h"

#include "CaptureCommand.h"

#include "capture/import/PhotoImport.h"
#include "cloud/PhotoFocals.h"
#include "platform/Device.h"
#include "platform/Failure.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "storage/CoreObj.h"

#include <filesystem>

namespace tamblin::app {

namespace {

// Returns an empty string for any value outside the three listed stages.
const char* stageName(capture::ImportProgress::Stage stage)
{
    switch (stage) {
    case capture::ImportProgress::Stage::Reading:
        return "reading";
    case capture::ImportProgress::Stage::Choosing:
        return "choosing";
    case capture::ImportProgress::Stage::Writing:
        return "writing";
    }
    return "";
}

} // namespace

// "--project" needs a value that passes isSafeProjectName, and a repeated one keeps the last. Any
// other argument beginning with "--" is rejected, so an input path cannot start that way. Every
// other argument is an input, and at least one is needed.
bool parseImportRequest(const std::vector<std::string>& arguments, ImportRequest& request, std::string* error)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--project") {
            if (i + 1 >= arguments.size()) {
                return platform::fail(error, "missing value after --project");
            }
            const std::string& name = arguments[++i];
            if (!isSafeProjectName(name)) {
                return platform::fail(
                    error, "a project name is made of letters, digits, spaces, '_', '-' and '.', and does not start with a dot");
            }
            request.project = name;
        } else if (argument.rfind("--", 0) == 0) {
            return platform::fail(error, "unknown option " + argument);
        } else {
            request.inputs.push_back(argument);
        }
    }
    if (request.inputs.empty()) {
        return platform::fail(error, "name the photos or a folder of photos");
    }
    return true;
}

int runImport(const ImportRequest& request, std::ostream& out, std::ostream& progress, bool terminal)
{
    // The device class sets the icon side and the focal printed for photos that carry no EXIF
    // focal.
    const bool tablet = platform::Device::shared().isTablet();
    capture::PhotoImportSettings settings;
    settings.documents = platform::paths::documents();
    settings.projectName = request.project;
    settings.iconSide = tablet ? capture::kTabletIconSide : capture::kHandsetIconSide;
    settings.maxPhotos = int(platform::Settings::shared().integer(platform::setting::kCaptureMaxPhotos));
    // A maximum below the minimum makes every import impossible, so the command fails before
    // creating any folder.
    if (settings.maxPhotos < capture::kMinimumImportedPhotos) {
        out << "import: the setting capture.maxPhotos is " << settings.maxPhotos << "; a project needs at least "
            << capture::kMinimumImportedPhotos << " photos\n";
        return 1;
    }
    platform::paths::ensureFolder(settings.documents);

    bool progressShown = false;
    // The counter shows done + 1, so the first file reads "1/N". The escape sequence clears the
    // rest of the line, so a shorter file name leaves nothing behind. Without a terminal nothing
    // is printed, and the callback always returns true.
    const auto report = [&](const capture::ImportProgress& step) {
        if (terminal) {
            progress << "\r" << stageName(step.stage) << " " << step.done + 1 << "/" << step.total << " "
                     << std::filesystem::path(step.file).filename().string() << "\x1b[K" << std::flush;
            progressShown = true;
        }
        return true;
    };
    capture::PhotoImportReport result;
    std::string error;
    const bool imported = capture::importPhotos(request.inputs, settings, result, report, &error);
    // The progress line is cleared before the regular output so the two do not mix.
    if (progressShown) {
        progress << "\r\x1b[K" << std::flush;
    }
    // Skipped files are listed even when the import failed.
    for (const capture::SkippedFile& skipped : result.skipped) {
        out << "skipped " << skipped.path << ": " << skipped.reason << "\n";
    }
    if (!imported) {
        out << "import: " << error << "\n";
        return 1;
    }
    // This text is used only in the printout below.
    const std::string usualFocal = tablet ? "39" : "30";
    for (std::size_t i = 0; i < result.photos.size(); ++i) {
        const capture::ImportedPhoto& photo = result.photos[i];
        // Photos are numbered from 0 in the printout.
        out << "photo " << i << "  " << photo.source << "  " << photo.file << "  " << photo.width << "x" << photo.height
            << "  focal "
            << (photo.focal ? cloud::focalText(*photo.focal) + " (EXIF)" : usualFocal + " (no EXIF focal: the usual)") << "\n";
    }
    for (const std::string& left : result.leftOut) {
        out << "left out " << left << "\n";
    }
    if (!result.leftOut.empty()) {
        out << result.leftOut.size() << " photos left out: a project holds at most " << settings.maxPhotos
            << " (capture.maxPhotos); the sharpest of each stretch were kept\n";
    }
    storage::CoreObj& store = storage::CoreObj::sharedCoreObj();
    // Registration happens only after a successful import and uses the name the import chose,
    // which can differ from request.project.
    capture::registerImportedProject(store, result.projectName);
    out << "project " << result.projectName << "\n";
    out << result.photos.size() << " photos, icon.jpg, metadata and focal in " << result.folder << "\n";
    out << "registered with status \"to_create\" and photo-scene identifier \"-1\"\n";
    return 0;
}

int runImportCommand(const QStringList& arguments, std::ostream& out, std::ostream& progress, bool terminal)
{
    std::vector<std::string> rest;
    // Index 0 is the command word, so it is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        rest.push_back(arguments.at(i).toStdString());
    }
    ImportRequest request;
    std::string error;
    if (!parseImportRequest(rest, request, &error)) {
        out << "import: " << error << "\n"
            << "usage: tamblin import PHOTO...|FOLDER [--project NAME]\n";
        return 2;
    }
    return runImport(request, out, progress, terminal);
}

} // namespace tamblin::app
