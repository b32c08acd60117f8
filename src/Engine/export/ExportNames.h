#pragma once

#include "Engine/Mesh.h"

#include <string>
#include <vector>

namespace tamblin::engine {

// One name per material that every reader of the exported files takes as it
// is: printable ASCII without spaces (a material file line is split on
// spaces, and a glTF document must be valid UTF-8), and unique, since OBJ
// groups find their material by name. Unusable or repeated names become
// "material_<index>".
std::vector<std::string> ExportMaterialNames(const Mesh& mesh);

} // namespace tamblin::engine
