/*
 * Collects the photos an import can take. listFiles expands the inputs into file paths;
 * readPhotoFile checks each file's first bytes and size before reading the whole file;
 * gatherPhotoSources probes each file's header and EXIF and sorts the results with takenBefore.
 * Every rejected input or file goes into skipped with a reason worded for the user.
 */
#include "capture/import/PhotoSources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tamblin::capture {

namespace fs = std::filesystem;

namespace {

// The files to look at: each named file, and a folder's visible files in
// name order. Names that are neither are skipped at once.
std::vector<std::string> listFiles(const std::vector<std::string>& inputs, std::vector<SkippedFile>& skipped)
{
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        std::error_code error;
        // Uses the error_code overload, so a missing or unreadable path yields a status instead of
        // throwing.
        const fs::file_status status = fs::status(input, error);
        if (fs::is_directory(status)) {
            std::vector<std::string> inFolder;
            // Iteration stops at the first error; files found before that are still used.
            for (fs::directory_iterator it(input, error), end; !error && it != end; it.increment(error)) {
                const std::string name = it->path().filename().string();
                std::error_code typeError;
                // Dot-names and entries that are not regular files, such as subfolders, are left
                // out silently. A typeError counts as not regular.
                if (!name.empty() && name.front() != '.' && it->is_regular_file(typeError)) {
                    inFolder.push_back(it->path().string());
                }
            }
            // A folder that fails partway is reported, but the files found in it before the
            // failure are still kept.
            if (error) {
                skipped.push_back({input, "the folder cannot be read (" + error.message() + ")"});
            } else if (inFolder.empty()) {
                skipped.push_back({input, "the folder holds no files"});
            }
            // Each folder's files are sorted by full path, while the inputs themselves keep the
            // order they were given in.
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else if (fs::is_regular_file(status)) {
            files.push_back(input);
        } else if (!fs::exists(status)) {
            skipped.push_back({input, "there is no such file or folder"});
        } else {
            skipped.push_back({input, "it is not a file or a folder"});
        }
    }
    return files;
}

} // namespace

// No photo file is this large; a video or disk image in the folder is
// turned away after its first bytes rather than read whole.
constexpr std::uintmax_t kMaxPhotoFileBytes = 256u << 20;

bool readPhotoFile(const std::string& path, std::string& bytes, std::string& reason)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "it cannot be read";
        return false;
    }
    // Only the first 16 bytes are read to sniff the format; gcount shortens head for shorter
    // files.
    std::string head(16, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    if (head.empty()) {
        reason = "the file is empty";
        return false;
    }
    if (!platform::sniffPhotoFormat(head)) {
        reason = "it is not a JPEG, PNG or HEIC picture";
        return false;
    }
    std::error_code error;
    // Size is checked after sniffing, so a large non-picture is rejected by its content without
    // the whole file being read.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxPhotoFileBytes) {
        reason = error ? "it cannot be read (" + error.message() + ")" : "the file is too large for a photo";
        return false;
    }
    // Reading starts again from the beginning, so bytes includes the header bytes that were
    // already read.
    in.seekg(0);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only bad() counts as failure; reaching end of file is the expected way this read stops.
    if (in.bad()) {
        reason = "it cannot be read";
        return false;
    }
    return true;
}

namespace {

// Orders photos that have a capture time before those without, then by time, then by file name,
// then by full path.
bool takenBefore(const PhotoSource& a, const PhotoSource& b)
{
    const auto& timeA = a.probe.exif.captureTime;
    const auto& timeB = b.probe.exif.captureTime;
    if (timeA.has_value() != timeB.has_value()) {
        return timeA.has_value();
    }
    // Both times are present here, because presence was compared above.
    if (timeA && *timeA != *timeB) {
        return *timeA < *timeB;
    }
    if (a.name != b.name) {
        return a.name < b.name;
    }
    return a.path < b.path;
}

} // namespace

PhotoSources gatherPhotoSources(const std::vector<std::string>& inputs, const SourceProgress& progress)
{
    PhotoSources sources;
    const std::vector<std::string> files = listFiles(inputs, sources.skipped);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        // progress is called before each file. A false answer stops the loop, and the photos
        // gathered so far are still sorted and returned.
        if (progress && !progress(path, i, files.size())) {
            break;
        }
        std::string bytes;
        std::string reason;
        if (!readPhotoFile(path, bytes, reason)) {
            sources.skipped.push_back({path, reason});
            continue;
        }
        PhotoSource source;
        source.path = path;
        source.name = fs::path(path).filename().string();
        if (!platform::probePhoto(bytes, source.probe, &reason)) {
            sources.skipped.push_back({path, reason});
            continue;
        }
        sources.photos.push_back(std::move(source));
    }
    // stable_sort keeps list order for entries the comparator treats as equal.
    std::stable_sort(sources.photos.begin(), sources.photos.end(), takenBefore);
    return sources;
}

} // namespace tamblin::capture
