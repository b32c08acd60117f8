/*
 * Checks that the home and documents folders exist or can be made, and that the home folder
 * accepts a file written the same way the user data is. Any failure becomes a sentence naming the
 * folder and telling the user to choose another with --home or TAMBLIN_HOME.
 */
#include "app/DataFolder.h"

#include "platform/AtomicFile.h"
#include "platform/Failure.h"
#include "platform/Paths.h"

#include <filesystem>

namespace tamblin::app {

namespace paths = platform::paths;

bool dataFolderWritable(std::string* error)
{
    const std::string home = paths::home();
    const std::string advice = "; nothing could be kept. Choose another folder with --home or TAMBLIN_HOME.";
    for (const std::string& folder : {home, paths::documents()}) {
        if (!paths::ensureFolder(folder)) {
            return platform::fail(error, "the data folder " + folder + " cannot be created" + advice);
        }
    }
    // Written the way the user data is, so a folder that takes this takes
    // the real saves.
    const std::string probe = paths::join(home, ".write-test");
    std::string reason;
    if (!platform::atomic_file::write(probe, "", 0600, &reason)) {
        return platform::fail(error, "the data folder " + home + " cannot be written (" + reason + ")" + advice);
    }
    // The probe is removed best-effort; a removal that fails does not make the check fail.
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
}

} // namespace tamblin::app
