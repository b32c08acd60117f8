/*
 * Implements FileUtil's stateless helpers over std::filesystem, zlib and extended attributes,
 * along with a dotted-version comparison. Each filesystem call uses the error_code overload, so
 * failures come back as false or as a reason through platform::fail instead of as exceptions.
 * DecompressFile streams the input in 1024-byte pieces under a byte cap.
 * addSkipBackupAttributeToItemAtURL picks the attribute to set by comparing the system version.
 */
#include "storage/FileUtil.h"

#include "platform/Failure.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/WallClock.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace tamblin::storage {

namespace log = platform::log;

std::string FileUtil::projectNameFor(long long secondsSinceEpoch)
{
    const auto when = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    // localtime_r writes into the caller's tm; the 19-character name fits the 32-byte buffer.
    localtime_r(&when, &local);
    char name[32] = {};
    std::strftime(name, sizeof name, "%Y_%m_%d_%H_%M_%S", &local);
    return name;
}

std::string FileUtil::CreateNameForProject() const { return projectNameFor(platform::wall_clock::now()); }

bool FileUtil::CreateFolder(const std::string& path) const
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link still counts as existing and the
    // answer is false.
    if (fs::exists(fs::symlink_status(path, error))) {
        return false;
    }
    fs::create_directories(path, error);
    // Checks again that a folder is really there once the creation is done.
    return !error && fs::is_directory(path, error);
}

void FileUtil::CreateDirectory(const std::string& path) const
{
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return;
    }
    // When a regular file is at the path, this fails and the failure is ignored.
    fs::create_directories(path, error);
}

bool FileUtil::RemoveFile(const std::string& path) const
{
    std::error_code error;
    const auto removed = fs::remove_all(path, error);
    // remove_all answers how many items it removed, so a path that did not exist answers false.
    return !error && removed != static_cast<std::uintmax_t>(-1) && removed > 0;
}

bool FileUtil::RenameFile(const std::string& oldPath, const std::string& newPath) const
{
    std::error_code error;
    fs::rename(oldPath, newPath, error);
    return !error;
}

void FileUtil::AppendText(const std::string& text, const std::string& path) const
{
    std::error_code error;
    // An existing file is appended in place, not atomically; only a new file is written
    // atomically, with mode 0644.
    if (fs::exists(path, error)) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << text;
        return;
    }
    log::info("AppendText: creating " + path);
    platform::atomic_file::write(path, text, 0644);
}

bool FileUtil::DecompressFile(const std::string& gzipPath, const std::string& destinationPath, std::string* error) const
{
    const std::int64_t cap = platform::Settings::shared().integer(platform::setting::kArchiveMaxInflatedBytes);
    // A negative setting becomes 0, so any stream with data then fails the cap.
    return DecompressFile(gzipPath, destinationPath, static_cast<std::uintmax_t>(std::max<std::int64_t>(cap, 0)), error);
}

bool FileUtil::DecompressFile(const std::string& gzipPath, const std::string& destinationPath, std::uintmax_t maxBytes,
                              std::string* error) const
{
    gzFile source = gzopen(gzipPath.c_str(), "rb");
    if (source == nullptr) {
        return platform::fail(error, "cannot open " + gzipPath + ": " + std::strerror(errno));
    }
    std::error_code ignored;
    // The old destination is removed before reading, so every failure and an empty stream leave
    // none behind.
    fs::remove(destinationPath, ignored);

    // The destination is created by the first piece read, so an empty
    // stream leaves none; each piece is appended as it comes.
    std::ofstream out;
    char piece[1024];
    std::string reason; // empty while the stream reads whole
    std::uintmax_t written = 0;
    for (;;) {
        const int read = gzread(source, piece, sizeof piece);
        if (read < 0) {
            int code = Z_OK;
            const char* message = gzerror(source, &code);
            reason = gzipPath + " is damaged: " + (message != nullptr ? message : "read error");
            break;
        }
        if (read == 0) {
            // gzread answers 0 at a clean end and at a truncated one; only
            // gzerror tells them apart.
            int code = Z_OK;
            const char* message = gzerror(source, &code);
            if (code != Z_OK) {
                reason = gzipPath + " is truncated or damaged: " + (message != nullptr ? message : "");
            }
            break;
        }
        if (!out.is_open()) {
            out.open(destinationPath, std::ios::binary | std::ios::trunc);
            if (!out) {
                reason = "cannot write " + destinationPath + ": " + std::strerror(errno);
                break;
            }
        }
        // The cap is checked before the piece is written, so no more than maxBytes reach the disk:
        // with a cap of 1500, the first piece brings 1024, the second brings the total to 2048 and
        // fails, and the file is removed.
        written += static_cast<std::uintmax_t>(read);
        if (written > maxBytes) {
            reason = gzipPath + " inflates to more than " + std::to_string(maxBytes) + " bytes";
            break;
        }
        out.write(piece, read);
        if (!out) {
            reason = "writing " + destinationPath + " failed: " + std::strerror(errno);
            break;
        }
    }
    gzclose(source);
    // The stream is closed before any removal, and gzclose runs on every path.
    out.close();
    if (!reason.empty()) {
        fs::remove(destinationPath, ignored);
        return platform::fail(error, reason);
    }
    return true;
}

// Compares one component at a time and skips non-digit characters inside a component (so "5a1"
// reads as 51). A side that runs out counts as 0, so "5.1" against "5" compares 1 with 0 and
// answers 1.
int compareDottedVersions(const std::string& left, const std::string& right)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() || j < right.size()) {
        unsigned long a = 0;
        unsigned long b = 0;
        while (i < left.size() && left[i] != '.') {
            if (left[i] >= '0' && left[i] <= '9') {
                a = a * 10 + static_cast<unsigned long>(left[i] - '0');
            }
            ++i;
        }
        while (j < right.size() && right[j] != '.') {
            if (right[j] >= '0' && right[j] <= '9') {
                b = b * 10 + static_cast<unsigned long>(right[j] - '0');
            }
            ++j;
        }
        if (a != b) {
            return a < b ? -1 : 1;
        }
        // Steps past the dot that ended the component, if there was one.
        if (i < left.size()) {
            ++i;
        }
        if (j < right.size()) {
            ++j;
        }
    }
    return 0;
}

bool FileUtil::addSkipBackupAttributeToItemAtURL(const std::string& path, const std::string& systemVersion)
{
    std::error_code error;
    // An item that does not exist answers false without setting anything.
    if (!fs::exists(fs::symlink_status(path, error))) {
        return false;
    }
    // "10.2" compares at or above "5.1" and takes this branch, while "5.0.1" is below it and falls
    // through to the exact match.
    if (compareDottedVersions(systemVersion, "5.1") >= 0) {
        const char yes = '1';
        if (setxattr(path.c_str(), kBackupExclusionAttribute, &yes, 1, 0) == 0) {
            return true;
        }
        // ENOTSUP counts as success here.
        if (errno == ENOTSUP) {
            // This file system keeps no user attributes: there is no backup
            // to be excluded from, so the exclusion is a no-op here.
            return true;
        }
        const std::string lastComponent = fs::path(path).filename().string();
        log::printf("Error excluding %s from backup %s", lastComponent.c_str(), std::strerror(errno));
        return false;
    }
    // This is an exact string match, so "5.0.2" and every other older version answer false.
    if (systemVersion == "5.0.1") {
        const unsigned char one = 1;
        return setxattr(path.c_str(), kLegacyBackupAttribute, &one, 1, 0) == 0;
    }
    return false;
}

} // namespace tamblin::storage
