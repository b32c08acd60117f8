#pragma once

#include "Engine/Mesh.h"

#include <string>

namespace tamblin::engine {

// The reader of the OBJ and MTL subset the reconstruction service writes.
class ParserOBJ {
public:
    // Reads an OBJ file, and the material file it names, into the mesh's
    // parse state. On failure the mesh is left empty and `failures` names the
    // failed condition.
    static bool Load(Mesh& mesh, const std::string& path);
    // Reads an MTL file into the mesh's material array. Texture paths are
    // made from the mesh's directory (the MTL file's own directory when the
    // mesh has none yet).
    static bool LoadMat(Mesh& mesh, const std::string& path);

    // Drive prefix ("x:") and folder (up to and including the last "/" or
    // "\") of a path.
    static std::string meshDirectory(const std::string& path);
};

inline constexpr const char* kMaterialIsNull = "Material is NULL";
inline constexpr const char* kFirstPassFailed = "Obj : first pass load failed";
inline constexpr const char* kLineNotRead = "A line could not be read properly";
inline constexpr const char* kMaterialNotRead = "Material could not be read properly";

} // namespace tamblin::engine
