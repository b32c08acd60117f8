#pragma once

#include <cstdint>
#include <string>

namespace tamblin::storage {

// Caps on what one extraction may write.
struct ExtractionLimits {
    std::int64_t maxBytes;
    std::int64_t maxEntries;

    // The settings' archive.maxBytes and archive.maxEntries.
    static ExtractionLimits fromSettings();
};

// Extracts every entry of a tar archive (plain or compressed with any filter
// the library knows) below the destination folder. "-" reads standard input.
// `flags` are libarchive disk-writer options (the caller passes the one that
// restores modification times); `extract` must be set for anything to be
// written. Answers 1 on success and 0 on failure, with a line
// "<step> failed: <reason>" on standard error.
//
// Entries never land outside the folder: absolute paths, "..", "." and empty
// components (a folder's name may end in one slash), links of either kind
// and special files are refused, the library's secure extraction options are
// always on, and the limits cap the bytes and entries. A refused extraction
// removes every file and folder it created (what was there before stays).
// Files are left 0644 and folders 0755.
int ExtractArchiveToFolder(const std::string& destination, const std::string& archivePath, bool extract, int flags);
int ExtractArchiveToFolder(const std::string& destination, const std::string& archivePath, bool extract, int flags,
                           const ExtractionLimits& limits);

} // namespace tamblin::storage
