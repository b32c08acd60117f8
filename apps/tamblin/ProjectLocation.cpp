/*
 * Resolves the project the command line names to a folder by trying three things in turn: an
 * existing folder path, then a project of that name under the documents folder, then a sample
 * scene staged into the temporary folder.
 */
#include "ProjectLocation.h"

#include "Engine/SampleScene.h"
#include "app/ApplicationServices.h"
#include "platform/Paths.h"

#include <filesystem>

namespace tamblin::app {

namespace fs = std::filesystem;

std::string resourceFolder() { return sampleResourceFolder(); }

std::string locateProject(const std::string& project, const QTemporaryDir& staging)
{
    std::error_code error;
    if (fs::is_directory(project, error))
        return fs::absolute(project).string();
    if (const std::string inDocuments = platform::paths::join(platform::paths::documents(), project);
        fs::is_directory(inDocuments, error))
        return inDocuments;
    // Staging is tried only when the temporary folder was made. The returned path is that folder,
    // so the caller must keep `staging` alive for as long as it reads the files.
    if (staging.isValid() && engine::StageSampleScene(resourceFolder(), project, staging.path().toStdString()))
        return staging.path().toStdString();
    return {};
}

} // namespace tamblin::app
