#pragma once

#include "Engine/Mesh.h"

#include <string>

namespace tamblin::engine {

// A chunk is closed before a face once it holds more than this many
// vertices, so no chunk exceeds 65,535 and every index fits 16 bits.
inline constexpr uint32_t kChunkCloseThreshold = 65532;

// Splits the parsed groups into chunks, in group-list order, and releases
// the parse arrays. Faces that name a vertex outside the file, vertices
// without a texture coordinate and groups without a material are refused:
// the mesh is then left empty.
bool BuildChunks(Mesh& mesh);

// Load, then BuildChunks; sets the built-from-text flag.
bool BuildFromText(Mesh& mesh, const std::string& objPath);

inline constexpr const char* kFaceIndexOutOfRange = "Face vertex index out of range";
inline constexpr const char* kMissingTexcoord = "A vertex has no texture coordinate";
inline constexpr const char* kMaterialIndexOutOfRange = "Material index out of range";

} // namespace tamblin::engine
