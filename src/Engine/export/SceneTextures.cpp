#include "Engine/export/SceneTextures.h"

#include "platform/FileContents.h"
#include "platform/Paths.h"

#include <filesystem>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;

// The file the viewer would read: the stored path when it is there, else the
// file of the same name in the project folder (projects moved since the
// cache was written store paths that no longer exist). Only files inside the
// project folder count: a mesh from elsewhere must not carry a person's
// other pictures out into a file they share.
std::string locateTexture(const std::string& texturePath, const std::string& projectFolder)
{
    std::error_code error;
    for (const std::string& candidate : {texturePath, (fs::path(projectFolder) / fs::path(texturePath).filename()).string()}) {
        const std::optional<std::string> inside = platform::paths::resolveInside(projectFolder, candidate);
        if (inside && fs::is_regular_file(*inside, error))
            return *inside;
    }
    return {};
}

} // namespace

bool looksLikeJpeg(std::string_view bytes)
{
    return bytes.size() > 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

SceneTextures CollectSceneTextures(const Mesh& mesh, const std::string& projectFolder)
{
    SceneTextures textures;
    textures.imageOfMaterial.assign(mesh.materials.size(), -1);
    for (size_t m = 0; m < mesh.materials.size(); ++m) {
        const std::string& named = mesh.materials[m].texturePath;
        if (named.empty())
            continue;
        const std::string path = locateTexture(named, projectFolder);
        if (path.empty()) {
            textures.warnings.push_back("texture " + named
                                        + " is missing or outside the project folder; its material is exported without it");
            continue;
        }
        int image = -1;
        for (size_t i = 0; i < textures.images.size() && image < 0; ++i)
            if (textures.images[i].sourcePath == path)
                image = int(i);
        if (image < 0) {
            std::optional<std::string> bytes = platform::readFileContents(path);
            if (!bytes || !looksLikeJpeg(*bytes)) {
                textures.warnings.push_back("texture " + path
                                            + " is not a readable JPEG file; its material is exported without it");
                continue;
            }
            image = int(textures.images.size());
            textures.images.push_back({path, std::move(*bytes)});
        }
        textures.imageOfMaterial[m] = image;
    }
    return textures;
}

} // namespace tamblin::engine
