#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace tamblin::platform::atomic_file {

// Replaces the file's content so that a crash at any moment leaves either the
// old or the new content: write a temporary file beside it, fsync it, rename
// it over the target and fsync the folder. The file gets the given mode.
// On failure answers false, leaves the target untouched and, if given, puts
// the reason in error.
bool write(const std::string& path, std::string_view content, mode_t mode, std::string* error = nullptr);

} // namespace tamblin::platform::atomic_file

namespace tamblin::platform::atomic_file {

// Removes temporary files that writers of this path left behind when they
// died mid-write (their process no longer exists).
void removeStaleTemporaries(const std::string& path);

} // namespace tamblin::platform::atomic_file
