/*
 * Copies every file in the resource folder whose name begins with "<name>_tex" into the project
 * folder with "<name>_" cut off, so "<name>_tex_0.jpg" becomes "tex_0.jpg". The answer is true
 * only when one of the copies was "tex.msh" and no copy failed; an unreadable resource folder
 * copies nothing and answers false.
 */
#include "Engine/SampleScene.h"

#include <filesystem>

namespace tamblin::engine {

namespace fs = std::filesystem;

bool StageSampleScene(const std::string& resourceFolder, const std::string& name, const std::string& folder)
{
    const std::string prefix = name + "_";
    std::error_code error;
    bool mesh = false;
    for (const auto& entry : fs::directory_iterator(resourceFolder, error)) {
        const std::string file = entry.path().filename().string();
        // rfind from position 0 matches only at the start of the name.
        if (file.rfind(prefix + "tex", 0) != 0)
            continue;
        const std::string target = file.substr(prefix.size());
        fs::copy_file(entry.path(), fs::path(folder) / target, fs::copy_options::overwrite_existing, error);
        if (error)
            return false;
        mesh = mesh || target == "tex.msh";
    }
    return mesh;
}

} // namespace tamblin::engine
