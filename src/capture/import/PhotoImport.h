#pragma once

#include "capture/PhotoFiles.h"
#include "capture/import/PhotoSources.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::capture {

// Imported photos are written at most this long along their long side. The
// reconstruction finds its features on photos scaled to 1600 pixels and
// textures from pieces of at most 1024, so more pixels would only lengthen
// the upload: a 12-megapixel phone photo becomes 2016x1512 (libjpeg decodes
// it at half scale directly) and a quarter of the bytes.
inline constexpr int kImportLongSide = 2048;
// A capture is finished with at least this many photos; so is an import.
inline constexpr int kMinimumImportedPhotos = 4;

struct PhotoImportSettings {
    std::string documents;
    std::string projectName; // empty: named from the current time, as a capture is
    int iconSide = kTabletIconSide;
    int maxPhotos = 40; // the settings' capture.maxPhotos
    int longSide = kImportLongSide;
};

struct ImportedPhoto {
    std::string source; // the file it came from
    std::string file; // its name in the project folder
    int width = 0;
    int height = 0;
    std::optional<double> focal; // sent to the service; none: the device's usual one
};

struct PhotoImportReport {
    std::string projectName;
    std::string folder;
    std::vector<ImportedPhoto> photos;
    std::vector<SkippedFile> skipped; // not usable, with the reason
    std::vector<std::string> leftOut; // usable, but over the photo limit
};

struct ImportProgress {
    enum class Stage { Reading, Choosing, Writing };
    Stage stage = Stage::Reading;
    std::size_t done = 0;
    std::size_t total = 0;
    std::string file;
};
// Answering false cancels the import; nothing is then left behind.
using ImportProgressFn = std::function<bool(const ImportProgress&)>;

// Turns photo files and folders into a project folder as a finished
// capture leaves it: the photos upright as image_NN_{UUID}.jpg (JPEG 0.85,
// at most longSide pixels long), "metadata" with the no-attitude line for
// each, "focal" with each photo's focal length from its EXIF, and
// "icon.jpg" from the last photo. More usable photos than maxPhotos: the
// sharpest of evenly spread runs are kept, the others listed in leftOut.
// Unusable files are skipped and listed; a photo that fails to decode late
// is skipped the same way. False (the folder removed, the reason in error)
// when fewer than kMinimumImportedPhotos photos remain, the project exists
// already, a file cannot be written or the import was cancelled. The
// source files are only read.
bool importPhotos(const std::vector<std::string>& inputs, const PhotoImportSettings& settings, PhotoImportReport& report,
                  const ImportProgressFn& progress = {}, std::string* error = nullptr);

// Enters the project as a finished capture: a project of the user's, photo-
// scene identifier "-1", status "to_create", saved.
void registerImportedProject(storage::CoreObj& store, const std::string& projectName);

} // namespace tamblin::capture
