#include "platform/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tamblin::platform::paths {

namespace {
std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}
} // namespace

std::string home()
{
    // A relative home is made absolute once, here: paths built from it are
    // joined and compared with absolute ones further on (a relative home was
    // joined to itself a second time by the viewer and nothing was drawn).
    if (std::string explicitHome = environment("TAMBLIN_HOME"); !explicitHome.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(explicitHome, error);
        return error ? explicitHome : absolute.lexically_normal().string();
    }
    // The base directory convention treats a relative data home as unset.
    if (std::string dataHome = environment("XDG_DATA_HOME"); !dataHome.empty() && dataHome.front() == '/') {
        return join(dataHome, "tamblin");
    }
    std::string userHome = environment("HOME");
    if (userHome.empty()) {
        userHome = "/tmp";
    }
    return join(userHome, ".local/share/tamblin");
}

std::string documents() { return join(home(), "Documents"); }
std::string inbox() { return join(documents(), "Inbox"); }
std::string outbox() { return join(home(), "Outbox"); }
std::string photoLibrary() { return join(home(), "Photos"); }
std::string defaultsFile() { return join(home(), "defaults.json"); }

std::string settingsFile()
{
    if (std::string explicitFile = environment("TAMBLIN_SETTINGS"); !explicitFile.empty()) {
        return explicitFile;
    }
    return join(home(), "settings.json");
}

std::optional<std::string> resolveInside(const std::string& folder, const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(folder.empty() ? fs::path(".") : fs::path(folder), error);
    if (error || path.empty()) {
        return std::nullopt;
    }
    const fs::path given(path);
    const fs::path resolved = fs::weakly_canonical(given.is_absolute() ? given : root / given, error);
    if (error) {
        return std::nullopt;
    }
    // Component by component: "/a/bc" is not below "/a/b". A folder path
    // may end in an empty component ("/a/b/").
    auto inner = resolved.begin();
    for (auto outer = root.begin(); outer != root.end(); ++outer) {
        if (outer->empty()) {
            continue;
        }
        if (inner == resolved.end() || *inner != *outer) {
            return std::nullopt;
        }
        ++inner;
    }
    if (inner == resolved.end()) {
        return std::nullopt; // the folder itself
    }
    return resolved.string();
}

std::string join(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    if (name.empty()) {
        return folder;
    }
    const bool folderSlash = folder.back() == '/';
    const bool nameSlash = name.front() == '/';
    if (folderSlash && nameSlash) {
        return folder + name.substr(1);
    }
    if (folderSlash || nameSlash) {
        return folder + name;
    }
    return folder + "/" + name;
}

bool ensureFolder(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
}

} // namespace tamblin::platform::paths
