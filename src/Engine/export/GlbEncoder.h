#pragma once

#include "Engine/Mesh.h"
#include "Engine/export/ExportProgress.h"
#include "Engine/export/SceneTextures.h"

#include <string>

namespace tamblin::engine {

// A binary glTF 2.0 file of the mesh: one mesh whose primitives are the
// chunks (positions, texture coordinates, 16-bit indices), each with its
// material; the textures embedded as their JPEG bytes. Scenes stand on z,
// glTF stands on y, so positions are turned -90 degrees about x. Units are
// kept as they are and read as metres. Materials are unlit and double-sided,
// as the viewer draws them. False (with the reason in error) when the
// library refuses the model.
bool EncodeGlb(const Mesh& mesh, const SceneTextures& textures, const std::string& sceneName, std::string& bytes,
               const ExportProgress& progress = {}, std::string* error = nullptr);

} // namespace tamblin::engine
