#pragma once

#include "TextureAtlas.h"

#include <string>

namespace tamblin::reconstruct {

// Writes tex.obj, tex.mtl and tex_0.jpg into the folder: positions and
// texture coordinates of equal count and order, faces "f a/a b/b c/c", one
// material named after the group.
bool writeObjFiles(const std::string& folder, const TexturedMesh& mesh, std::string* error);

} // namespace tamblin::reconstruct
