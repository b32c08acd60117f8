#pragma once

#include "Engine/Mesh.h"

#include <string>
#include <string_view>
#include <vector>

namespace tamblin::engine {

// A texture file as it goes into an exported scene: its JPEG bytes, unchanged.
struct SceneTexture {
    std::string sourcePath;
    std::string jpeg;
};

// The distinct texture files of a mesh's materials, found where the viewer
// finds them.
struct SceneTextures {
    std::vector<SceneTexture> images;
    // Per material: its image in `images`, or -1 when it has none.
    std::vector<int> imageOfMaterial;
    // Textures that were named but could not be used, for the person exporting.
    std::vector<std::string> warnings;
};

// Reads each material's texture from its stored path, else the file of that
// name in the project folder; only files inside the project folder are
// taken. A file that is missing, outside or not JPEG leaves its material
// untextured, with a warning; a file shared by several materials is taken
// once.
SceneTextures CollectSceneTextures(const Mesh& mesh, const std::string& projectFolder);

// Whether the bytes begin like a JPEG file (start of image, then a marker).
bool looksLikeJpeg(std::string_view bytes);

} // namespace tamblin::engine
