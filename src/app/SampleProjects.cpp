// The ten sample projects, installed from the generated resources.
#include "app/Tamblin_IPadAppDelegate.h"

#include "platform/AtomicFile.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace tamblin::app {

const std::vector<std::string>& Tamblin_IPadAppDelegate::sampleNames()
{
    static const std::vector<std::string> names
        = {"BestTrex",     "HumanSkull",  "statueSample",   "humanoidStatue", "bustSample",
           "brontosaurus", "museumPiece", "portraitSample", "guanyin",        "churchDoor"};
    return names;
}

bool Tamblin_IPadAppDelegate::copyFileFromRessource(const std::string& resource, const std::string& extension,
                                                    const std::string& prefix, const std::string& destinationNameAndExtension,
                                                    const std::string& destinationFolder)
{
    // The source is named prefix, underscore, resource and extension: prefix "guanyin", resource
    // "tex_0" and extension "jpg" read "guanyin_tex_0.jpg" from the resource folder and write
    // "tex_0.jpg".
    const std::string source = platform::paths::join(m_services.resourceFolder, prefix + "_" + resource + "." + extension);
    const std::optional<std::string> content = platform::readFileContents(source);
    if (!content) {
        // Absent data writes nothing; the sample is still registered.
        platform::log::warning("sample resource missing: " + source);
        return false;
    }
    std::string error;
    if (!platform::atomic_file::write(platform::paths::join(destinationFolder, destinationNameAndExtension), *content, 0644,
                                      &error)) {
        platform::log::warning("cannot install " + destinationNameAndExtension + ": " + error);
        return false;
    }
    return true;
}

// Files are copied only on a first launch and only when the project folder is not there yet.
// Registration in the store runs on every call but adds a name only once, so repeated launches add
// no duplicate entries.
void Tamblin_IPadAppDelegate::addSampleProject(const std::string& name, const std::string& prefix, int numberOfText)
{
    storage::CoreObj& store = *m_coreObj;
    const std::string folder = platform::paths::join(platform::paths::documents(), name);
    std::error_code error;
    if (store.firstLaunch() && !std::filesystem::exists(folder, error)) {
        if (std::filesystem::create_directories(folder, error)) {
            std::vector<std::pair<std::string, std::string>> files
                = {{"scene", "3dp"}, {"icon", "jpg"}, {"tex", "msh"}, {"tex", "mtl"}};
            for (int i = 0; i < numberOfText; ++i) {
                files.emplace_back("tex_" + std::to_string(i), "jpg");
            }
            bool cutShort = false;
            for (const auto& [resource, extension] : files) {
                const std::string file = resource + "." + extension;
                if (!copyFileFromRessource(resource, extension, prefix, file, folder)) {
                    // A resource that is there but could not be written (a
                    // full disk), not one that is absent.
                    cutShort = cutShort
                        || std::filesystem::exists(platform::paths::join(m_services.resourceFolder, prefix + "_" + file), error);
                }
            }
            if (cutShort) {
                // A folder left half written would keep the next first start
                // from installing the sample whole.
                std::filesystem::remove_all(folder, error);
            }
        } else {
            platform::log::warning("cannot create the sample folder " + folder + ": " + error.message());
        }
    }
    // The ID, name and status lists grow together, so one index means the same project in each;
    // every sample gets the same ID "-3".
    auto& names = store.projectList();
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        store.projectIDList().push_back("-3");
        store.projectList().push_back(name);
        store.projectStatusList().push_back("downloaded");
        store.AddProjectSample(name);
        store.SaveUserData();
    }
}

} // namespace tamblin::app
