#include "storage/ArchiveExtraction.h"

#include "platform/Log.h"
#include "platform/Settings.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace tamblin::storage {

namespace {

constexpr std::size_t kBlockSize = 10240;
constexpr std::size_t kMaxPathLength = 1023;
// Entry paths are joined to the destination, so they are absolute by the time
// the writer sees them; absolute entry paths are refused before the join.
constexpr int kSecureFlags = ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS;

struct ReaderCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

void report(const char* step, const std::string& reason) { platform::log::error(std::string(step) + " failed: " + reason); }

std::string libraryError(archive* a)
{
    const char* text = archive_error_string(a);
    return text != nullptr ? text : "unknown error";
}

// Why an entry may not be written, or empty when it may.
std::string refusalOf(archive_entry* entry)
{
    const char* rawPath = archive_entry_pathname(entry);
    const std::string path = rawPath != nullptr ? rawPath : "";
    if (path.empty()) {
        return "entry without a path";
    }
    if (path.front() == '/') {
        return "absolute path " + path;
    }
    // A folder's name may end in one slash; otherwise every component is a
    // plain name. "." names the destination itself (a file entry "."
    // replaced an empty destination folder), and an empty component hides
    // the same.
    const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
    const std::size_t end = isFolder && path.size() > 1 && path.back() == '/' ? path.size() - 1 : path.size();
    std::size_t start = 0;
    while (start <= end) {
        const std::size_t stop = std::min(path.find('/', start), end);
        const std::string_view component(path.data() + start, stop - start);
        if (component == "..") {
            return "path with a \"..\" component: " + path;
        }
        if (component == ".") {
            return "path with a \".\" component: " + path;
        }
        if (component.empty()) {
            return "path with an empty component: " + path;
        }
        start = stop + 1;
    }
    if (archive_entry_hardlink(entry) != nullptr) {
        return "hard link " + path;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR) {
        return (type == AE_IFLNK ? "symbolic link " : "special file ") + path;
    }
    return {};
}

// The files and folders one extraction created, so that a refused
// extraction can take them away again. Folders the writer makes on the way
// to an entry count too.
class CreatedPaths {
public:
    explicit CreatedPaths(std::string folder) : m_folder(std::move(folder)) { noteIfMissing(m_folder); }

    // Notes the entry's path and every missing folder above it, before the
    // entry is written.
    void noteBeforeWriting(const std::string& relativePath)
    {
        std::size_t slash = relativePath.find('/');
        while (slash != std::string::npos && slash + 1 < relativePath.size()) {
            noteIfMissing(m_folder + "/" + relativePath.substr(0, slash));
            slash = relativePath.find('/', slash + 1);
        }
        noteIfMissing(m_folder + "/" + relativePath);
    }

    // Removes what was noted, last made first.
    void removeAll()
    {
        for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it) {
            std::error_code ignored;
            std::filesystem::remove_all(*it, ignored);
        }
        m_paths.clear();
    }

private:
    void noteIfMissing(const std::string& path)
    {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            m_paths.push_back(path);
        }
    }

    std::string m_folder;
    std::vector<std::string> m_paths;
};

// Extracts entry after entry; answers 1, or 0 after reporting why. Every
// path written is noted in `created` first.
int extractEntries(archive* reader, archive* writer, const std::string& folder, bool extract, const ExtractionLimits& limits,
                   CreatedPaths& created);

} // namespace

ExtractionLimits ExtractionLimits::fromSettings()
{
    const platform::Settings& settings = platform::Settings::shared();
    return ExtractionLimits{settings.integer(platform::setting::kArchiveMaxBytes),
                            settings.integer(platform::setting::kArchiveMaxEntries)};
}

int ExtractArchiveToFolder(const std::string& destination, const std::string& archivePath, bool extract, int flags)
{
    return ExtractArchiveToFolder(destination, archivePath, extract, flags, ExtractionLimits::fromSettings());
}

int ExtractArchiveToFolder(const std::string& destination, const std::string& archivePath, bool extract, int flags,
                           const ExtractionLimits& limits)
{
    std::unique_ptr<archive, ReaderCloser> reader(archive_read_new());
    std::unique_ptr<archive, WriterCloser> writer(archive_write_disk_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_write_disk_set_options(writer.get(), flags | kSecureFlags);
    archive_write_disk_set_standard_lookup(writer.get());

    // The writer refuses to pass through any symbolic link, so the folder
    // itself is named by its resolved path.
    std::error_code resolveError;
    const std::string folder = std::filesystem::weakly_canonical(destination, resolveError).string();
    if (resolveError || folder.empty()) {
        report("archive_write_header()", "cannot resolve destination " + destination);
        return 0;
    }

    const char* source = archivePath == "-" ? nullptr : archivePath.c_str();
    if (archive_read_open_filename(reader.get(), source, kBlockSize) != ARCHIVE_OK) {
        report("archive_read_open_file()", libraryError(reader.get()));
        return 0;
    }

    CreatedPaths created(folder);
    const int result = extractEntries(reader.get(), writer.get(), folder, extract, limits, created);
    if (result != 1) {
        // Closed first, so that the writer's deferred fix-ups of folder
        // times and modes bring nothing back.
        archive_write_close(writer.get());
        created.removeAll();
    }
    return result;
}

namespace {

int extractEntries(archive* reader, archive* writer, const std::string& folder, bool extract, const ExtractionLimits& limits,
                   CreatedPaths& created)
{
    std::int64_t bytesWritten = 0;
    std::int64_t entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF) {
            return 1;
        }
        if (status < ARCHIVE_WARN) {
            report("archive_read_next_header()", libraryError(reader));
            return 0;
        }
        if (const std::string refusal = refusalOf(entry); !refusal.empty()) {
            report("archive_read_next_header()", "refused " + refusal);
            return 0;
        }
        if (++entries > limits.maxEntries) {
            report("archive_read_next_header()", "more than " + std::to_string(limits.maxEntries) + " entries");
            return 0;
        }
        if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > limits.maxBytes - bytesWritten) {
            report("archive_write_header()",
                   std::string("entry ") + archive_entry_pathname(entry) + " exceeds the " + std::to_string(limits.maxBytes)
                       + " byte limit");
            return 0;
        }
        if (!extract) {
            continue;
        }
        const std::string fullPath = folder + "/" + archive_entry_pathname(entry);
        if (fullPath.size() > kMaxPathLength) {
            report("archive_write_header()", "path longer than 1023 characters: " + fullPath.substr(0, 64) + "...");
            return 0;
        }
        const bool isFolder = archive_entry_filetype(entry) == AE_IFDIR;
        created.noteBeforeWriting(archive_entry_pathname(entry));
        archive_entry_set_pathname(entry, fullPath.c_str());
        archive_entry_set_perm(entry, isFolder ? 0755 : 0644);
        if (archive_write_header(writer, entry) < ARCHIVE_WARN) {
            report("archive_write_header()", libraryError(writer));
            return 0;
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(reader, &block, &size, &offset);
            if (read == ARCHIVE_EOF) {
                break;
            }
            if (read < ARCHIVE_WARN) {
                report("archive_read_data_block()", libraryError(reader));
                return 0;
            }
            bytesWritten += static_cast<std::int64_t>(size);
            if (bytesWritten > limits.maxBytes) {
                report("archive_write_data_block()", "archive exceeds the " + std::to_string(limits.maxBytes) + " byte limit");
                return 0;
            }
            if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
                report("archive_write_data_block()", libraryError(writer));
                break;
            }
        }
        if (archive_write_finish_entry(writer) < ARCHIVE_WARN) {
            report("archive_write_finish_entry()", libraryError(writer));
            return 0;
        }
        // The writer applies the umask; the modes are fixed regardless.
        ::chmod(fullPath.c_str(), isFolder ? 0755 : 0644);
    }
}

} // namespace

} // namespace tamblin::storage
