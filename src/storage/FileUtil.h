#pragma once

#include <cstdint>
#include <string>

namespace tamblin::storage {

// Small stateless file utilities shared by every part of the program: make
// one, use it, drop it.
class FileUtil {
public:
    // The project name of the current moment (platform::wall_clock): local
    // time as "yyyy_MM_dd_HH_mm_ss".
    std::string CreateNameForProject() const;

    // No if anything exists at the path; otherwise creates the folder with
    // any missing parents and answers whether that worked.
    bool CreateFolder(const std::string& path) const;
    // Creates the folder with any missing parents unless a folder is there;
    // errors are ignored.
    void CreateDirectory(const std::string& path) const;
    // Removes the file or folder with its content; yes if no error.
    bool RemoveFile(const std::string& path) const;
    // Moves the item; yes if no error.
    bool RenameFile(const std::string& oldPath, const std::string& newPath) const;
    // Appends the UTF-8 text to an existing file; a missing file is written
    // whole (atomically) and its path logged.
    void AppendText(const std::string& text, const std::string& path) const;
    // Inflates a gzip file (plain input passes through) into the
    // destination, replacing it. Answers whether the whole stream was read;
    // a damaged or truncated stream, or one inflating to more than maxBytes
    // (the settings' archive.maxInflatedBytes when not given), leaves no
    // destination behind and gives the reason in `error`.
    bool DecompressFile(const std::string& gzipPath, const std::string& destinationPath, std::string* error = nullptr) const;
    bool DecompressFile(const std::string& gzipPath, const std::string& destinationPath, std::uintmax_t maxBytes,
                        std::string* error = nullptr) const;
    // A diagnostic hook that does nothing.
    void DisplayAppsFodlers() const { }

    // Marks the item as excluded from device backup, by the system version's
    // rules: "5.1" or later sets the backup-exclusion attribute, exactly
    // "5.0.1" sets the older per-file attribute, anything older answers no.
    static bool addSkipBackupAttributeToItemAtURL(const std::string& path, const std::string& systemVersion);

    // Formats a moment as a project name (the local time of `when`).
    static std::string projectNameFor(long long secondsSinceEpoch);
};

// Dotted version comparison, numeric per component ("10.2" > "5.1"; missing
// components count as 0). Negative, zero or positive like strcmp.
int compareDottedVersions(const std::string& left, const std::string& right);

// The extended attribute that marks an item as excluded from backup here.
inline constexpr const char* kBackupExclusionAttribute = "user.tamblin.exclude-from-backup";
// The older per-file backup attribute, as the platform named it, in the
// user namespace that Linux requires.
inline constexpr const char* kLegacyBackupAttribute = "user.com.apple.MobileBackup";

} // namespace tamblin::storage
