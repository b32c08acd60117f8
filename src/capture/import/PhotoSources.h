#pragma once

#include "platform/imaging/PhotoDecoder.h"

#include <functional>
#include <string>
#include <vector>

namespace tamblin::capture {

// A photo file the import can take, with what its header and EXIF say.
struct PhotoSource {
    std::string path;
    std::string name; // the file name, the order's tie-break
    platform::PhotoProbe probe;
};

// A file the import leaves out, and why, in words for the person importing.
struct SkippedFile {
    std::string path;
    std::string reason;
};

struct PhotoSources {
    std::vector<PhotoSource> photos; // in capture order
    std::vector<SkippedFile> skipped;
};

// The whole file when it starts like a JPEG, PNG or HEIC picture and is
// not larger than a photo can be; false with the reason otherwise.
bool readPhotoFile(const std::string& path, std::string& bytes, std::string& reason);

// Called before each file is looked at (its path, how many so far, of how
// many); answering false stops the look.
using SourceProgress = std::function<bool(const std::string& path, std::size_t done, std::size_t total)>;

// The files named and the files directly in the folders named (hidden ones
// aside), each read for its format, size and EXIF. Pictures come in the
// order they were taken (EXIF DateTimeOriginal), then by file name; photos
// without a time follow, by name. Files that are not usable photos are
// listed in skipped with the reason.
PhotoSources gatherPhotoSources(const std::vector<std::string>& inputs, const SourceProgress& progress = {});

} // namespace tamblin::capture
