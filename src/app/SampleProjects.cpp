// The ten sample projects, installed from the generated resources.
#include "app/Tamblin_IPadAppDelegate.h"

#include "platform/AtomicFile.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

#include <algorithm>
#include <filesystem>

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

void Tamblin_IPadAppDelegate::addSampleProject(const std::string& name, const std::string& prefix, int numberOfText)
{
    storage::CoreObj& store = *m_coreObj;
    const std::string folder = platform::paths::join(platform::paths::documents(), name);
    std::error_code error;
    if (store.firstLaunch() && !std::filesystem::exists(folder, error)) {
        if (std::filesystem::create_directories(folder, error)) {
            copyFileFromRessource("scene", "3dp", prefix, "scene.3dp", folder);
            copyFileFromRessource("icon", "jpg", prefix, "icon.jpg", folder);
            copyFileFromRessource("tex", "msh", prefix, "tex.msh", folder);
            copyFileFromRessource("tex", "mtl", prefix, "tex.mtl", folder);
            for (int i = 0; i < numberOfText; ++i) {
                const std::string texture = "tex_" + std::to_string(i);
                copyFileFromRessource(texture, "jpg", prefix, texture + ".jpg", folder);
            }
        } else {
            platform::log::warning("cannot create the sample folder " + folder + ": " + error.message());
        }
    }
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
