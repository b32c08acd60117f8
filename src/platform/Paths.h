#pragma once

#include <optional>
#include <string>

namespace tamblin::platform::paths {

// The application's home, always absolute: $TAMBLIN_HOME (a relative one
// taken from the working directory), else $XDG_DATA_HOME/tamblin when that
// is absolute, else ~/.local/share/tamblin. Everything the program keeps
// lives below it.
std::string home();
// Project folders live directly under the documents directory.
std::string documents();
// Files opened from mail arrive in Documents/Inbox.
std::string inbox();
// Mails written by the mail composer.
std::string outbox();
// Screenshots saved "to the photo library".
std::string photoLibrary();
// The per-user defaults store's file.
std::string defaultsFile();
// Deployment settings: $TAMBLIN_SETTINGS, else settings.json in home().
std::string settingsFile();

// Joins with exactly one slash between the parts.
std::string join(const std::string& folder, const std::string& name);
// Where a path that came from a file (a mesh's material or texture) really
// leads: relative paths are taken from `folder`, then "..", "." and symbolic
// links are resolved. Answers the resolved path when it lies below the
// (resolved) folder, nothing when it leads anywhere else. An empty folder is
// the working directory.
std::optional<std::string> resolveInside(const std::string& folder, const std::string& path);
// Creates the folder and any missing parents; true if it exists afterwards.
bool ensureFolder(const std::string& path);

} // namespace tamblin::platform::paths
