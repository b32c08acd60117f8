/*
 * Checks that a path names an existing .3dp file, with the extension compared in any case. It then
 * makes sure the inbox folder exists and copies the file there under a name no inbox file has yet,
 * answering the copy's path. Each failure writes its reason through platform::fail and answers
 * none.
 */
#include "app/desktop/InboxDelivery.h"

#include "platform/Failure.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tamblin::app {

namespace fs = std::filesystem;

std::optional<std::string> deliverToInbox(const std::string& path, std::string* error)
{
    std::error_code failure;
    const fs::path source(path);
    std::string extension = source.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".3dp") {
        platform::fail(error, path + " is not a scene package (.3dp)");
        return std::nullopt;
    }
    if (!fs::is_regular_file(source, failure)) {
        platform::fail(error, "cannot open " + path + ": no such file");
        return std::nullopt;
    }
    const std::string inbox = platform::paths::inbox();
    if (!platform::paths::ensureFolder(inbox)) {
        platform::fail(error, "cannot create the inbox " + inbox);
        return std::nullopt;
    }
    const std::string stem = source.stem().string();
    fs::path target = fs::path(inbox) / source.filename();
    // A taken name gets -1, -2 and so on after the stem, as in scene.3dp, then scene-1.3dp, then
    // scene-2.3dp. These renamed copies end in lower-case .3dp even when the source was .3DP.
    for (int n = 1; fs::exists(target, failure); ++n) {
        target = fs::path(inbox) / (stem + "-" + std::to_string(n) + ".3dp");
    }
    // With no copy options, copy_file fails if the target exists. The error lands in failure
    // rather than being thrown.
    fs::copy_file(source, target, failure);
    if (failure) {
        platform::fail(error, "cannot copy " + path + " into the inbox: " + failure.message());
        return std::nullopt;
    }
    return target.string();
}

} // namespace tamblin::app
