/*
 * Turns photo files and folders into a project folder. gatherPhotoSources lists and probes the
 * inputs; when more than maxPhotos are usable, measureSharpness scores small decodes and
 * chooseSpreadSharpest picks which to keep. Each kept photo is then decoded again at
 * settings.longSide and written into a new folder, followed by the metadata, focal and icon files.
 * The progress callback is asked at every stage and a false answer stops the import. Any failure
 * after the folder exists removes the whole folder through failAndRemove.
 */
#include "capture/import/PhotoImport.h"

#include "capture/CaptureRegistration.h"
#include "capture/GyroData.h"
#include "capture/import/PhotoSelection.h"
#include "cloud/PhotoFocals.h"
#include "platform/AtomicFile.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"

#include <filesystem>

namespace tamblin::capture {

namespace fs = std::filesystem;

namespace {

// The capture screen's strip, whose thumbnail the icon is cut from.
constexpr int kStripHeight = 110;
// Sharpness is compared on small pictures; libjpeg decodes those at 1/8.
constexpr int kSharpnessLongSide = 512;

// Only a given callback can cancel; an empty progress function never does.
bool cancelled(const ImportProgressFn& progress, ImportProgress::Stage stage, std::size_t done, std::size_t total,
               const std::string& file)
{
    return progress && !progress(ImportProgress{stage, done, total, file});
}

// The whole file is read first and then decoded at longSide; a read failure passes its own reason
// on.
std::optional<QImage> decodeSource(const PhotoSource& source, int longSide, std::string* reason)
{
    std::string bytes;
    std::string readReason;
    if (!readPhotoFile(source.path, bytes, readReason)) {
        platform::fail(reason, readReason);
        return std::nullopt;
    }
    return platform::decodePhoto(bytes, source.probe, longSide, reason);
}

// The sharpness of every photo, for the choice of which to keep; photos
// that do not decode are moved to skipped.
bool measureSharpness(std::vector<PhotoSource>& photos, std::vector<SkippedFile>& skipped, std::vector<double>& sharpness,
                      const ImportProgressFn& progress)
{
    // Readable photos are collected in order, so sharpness[k] still belongs to photos[k] after
    // undecodable ones drop out.
    std::vector<PhotoSource> readable;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (cancelled(progress, ImportProgress::Stage::Choosing, i, photos.size(), photos[i].path)) {
            return false;
        }
        std::string reason;
        const auto small = decodeSource(photos[i], kSharpnessLongSide, &reason);
        if (!small) {
            skipped.push_back({photos[i].path, reason});
            continue;
        }
        sharpness.push_back(photoSharpness(*small));
        readable.push_back(std::move(photos[i]));
    }
    photos = std::move(readable);
    return true;
}

bool failAndRemove(const std::string& folder, std::string* error, const std::string& reason)
{
    // Errors while removing the folder are ignored, so the reason reported is the one that caused
    // the failure.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return platform::fail(error, reason);
}

} // namespace

bool importPhotos(const std::vector<std::string>& inputs, const PhotoImportSettings& settings, PhotoImportReport& report,
                  const ImportProgressFn& progress, std::string* error)
{
    // The report is cleared first, so a reused report carries nothing over from an earlier import.
    report = PhotoImportReport{};
    bool stopped = false;
    // The lambda records cancellation in stopped and answers its negation, which makes gathering
    // stop at that file.
    PhotoSources sources = gatherPhotoSources(inputs, [&](const std::string& path, std::size_t done, std::size_t total) {
        stopped = cancelled(progress, ImportProgress::Stage::Reading, done, total, path);
        return !stopped;
    });
    // Skipped files are moved into the report before the cancellation check, so they are listed
    // even when the import stops here.
    report.skipped = std::move(sources.skipped);
    if (stopped) {
        return platform::fail(error, "the import was cancelled");
    }
    std::vector<PhotoSource>& photos = sources.photos;
    // maxPhotos of zero or less still allows one photo, so limit is never 0.
    const std::size_t limit = std::size_t(std::max(1, settings.maxPhotos));
    // Photos are decoded for sharpness only when there are too many; otherwise every usable photo
    // is written.
    if (photos.size() > limit) {
        std::vector<double> sharpness;
        if (!measureSharpness(photos, report.skipped, sharpness, progress)) {
            return platform::fail(error, "the import was cancelled");
        }
        const std::vector<std::size_t> kept = chooseSpreadSharpest(sharpness, limit);
        std::vector<PhotoSource> chosen;
        std::size_t next = 0;
        // kept is in ascending order, so a single pass merges it with photos. With 10 photos and a
        // limit of 4, one index is taken from each of [0,2), [2,5), [5,7) and [7,10), and the
        // other six go to leftOut.
        for (std::size_t i = 0; i < photos.size(); ++i) {
            if (next < kept.size() && kept[next] == i) {
                chosen.push_back(std::move(photos[i]));
                ++next;
            } else {
                report.leftOut.push_back(photos[i].path);
            }
        }
        photos = std::move(chosen);
    }
    // Checked before the folder is created, so too few photos leave nothing on disk.
    if (photos.size() < std::size_t(kMinimumImportedPhotos)) {
        return platform::fail(error,
                              std::to_string(photos.size()) + " usable photo" + (photos.size() == 1 ? "" : "s")
                                  + "; a project needs at least " + std::to_string(kMinimumImportedPhotos));
    }

    report.projectName = settings.projectName.empty() ? storage::FileUtil().CreateNameForProject() : settings.projectName;
    report.folder = settings.documents + "/" + report.projectName;
    // Nothing was created yet, so this failure needs no removal.
    if (!storage::FileUtil().CreateFolder(report.folder)) {
        return platform::fail(
            error, "a project named " + report.projectName + " exists already, or " + settings.documents + " cannot hold it");
    }
    std::optional<QImage> last;
    // Files are numbered from report.photos.size(), so a photo skipped here leaves no gap in the
    // numbering.
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const PhotoSource& source = photos[i];
        if (cancelled(progress, ImportProgress::Stage::Writing, i, photos.size(), source.path)) {
            return failAndRemove(report.folder, error, "the import was cancelled");
        }
        std::string reason;
        // A photo that decoded small for sharpness may still fail at full size; it is skipped in
        // the same way as unreadable ones.
        auto photo = decodeSource(source, settings.longSide, &reason);
        if (!photo) {
            report.skipped.push_back({source.path, reason});
            continue;
        }
        const int number = int(report.photos.size());
        const std::string path = photoFilePath(settings.documents, report.projectName, number, newPhotoUuid());
        if (!writeJpegAtomically(*photo, path, kPhotoJpegQuality, &reason)) {
            return failAndRemove(report.folder, error, path + " cannot be written: " + reason);
        }
        platform::log::info("Photo imported: " + source.path + " -> " + path);
        report.photos.push_back(ImportedPhoto{source.path, fs::path(path).filename().string(), photo->width(), photo->height(),
                                              platform::serviceFocal(source.probe.exif, photo->width(), photo->height())});
        // Only the most recently written photo is kept in memory; it supplies the icon.
        last = std::move(photo);
    }
    // Late decode failures can drop the count below the minimum even though the first check
    // passed.
    if (report.photos.size() < std::size_t(kMinimumImportedPhotos)) {
        return failAndRemove(report.folder, error,
                             std::to_string(report.photos.size()) + " photos could be decoded; a project needs at least "
                                 + std::to_string(kMinimumImportedPhotos));
    }

    // Photos have no attitude: every line is the one a capture writes when
    // the motion sensor gave none.
    const std::string noAttitude = quaternionText(gyroDataFromRotation(cameraRotationFromAttitude(std::nullopt)));
    // One metadata line and one focal entry are added per written photo, in the same order as the
    // image files.
    std::string metadata;
    std::vector<std::optional<double>> focals;
    for (const ImportedPhoto& photo : report.photos) {
        metadata += noAttitude + "\n";
        focals.push_back(photo.focal);
    }
    std::string reason;
    // The writes short-circuit: the first one that fails stops the rest, and reason holds its
    // message.
    if (!platform::atomic_file::write(report.folder + "/metadata", metadata, 0644, &reason)
        || !platform::atomic_file::write(report.folder + "/" + cloud::kFocalFileName, cloud::focalFileText(focals), 0644, &reason)
        || !writeProjectIcon(makePhotoPreviews(*last, kStripHeight), settings.iconSide, report.folder, &reason)) {
        return failAndRemove(report.folder, error, "the project files cannot be written: " + reason);
    }
    return true;
}

// The project is added to the user's projects and registered as a capture before SaveUserData
// runs, so what is saved contains both steps.
void registerImportedProject(storage::CoreObj& store, const std::string& projectName)
{
    store.AddProjectFromUser(projectName);
    registerCapturedProject(store, projectName);
    store.SaveUserData();
}

} // namespace tamblin::capture
