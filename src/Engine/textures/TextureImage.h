#pragma once

#include "Engine/Mesh.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace tamblin::engine {

// Textures are at most this long on their longer side.
inline constexpr int kMaxTextureSide = 1024;

// A texture ready for upload: 16-bit RGBA 5-5-5-1 texels, rows top first.
struct TextureImage {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> texels;
    // The file the image came from, resolved (the fallback path when the
    // stored one was gone), and whether it was rescaled and written back.
    std::string sourcePath;
    bool rewritten = false;
};

// Reads a material's texture: the stored path, else the file of the same
// name in the project folder. Paths that lead outside the project folder
// (after "..", symbolic links and absolute forms) are skipped with a log
// line, so nothing outside it is read or written. A texture from a text build, or one longer
// than 1024 pixels, is rescaled so that its longer side is exactly 1024 and
// written back over its file as JPEG. Nothing when no file reads as JPEG.
std::optional<TextureImage> LoadTextureImage(const std::string& texturePath, const std::string& projectFolder,
                                             bool meshBuiltFromText);

// Premultiplied 8-bit RGBA reduced to the top 5 bits of each colour and the
// top bit of alpha.
std::vector<uint16_t> toRgba5551(const QImage& image);

// Loads every material's texture and records the id that `upload` gives it
// (the renderer's GPU upload; -1 keeps the material untextured). Answers the
// ids in material order, as the viewer's texture list.
std::vector<int32_t> LoadMeshTextures(Mesh& mesh, const std::string& projectFolder,
                                      const std::function<int32_t(const TextureImage&)>& upload);

} // namespace tamblin::engine
