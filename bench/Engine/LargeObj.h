#pragma once

#include <string>

namespace tamblin::bench {

// Writes an OBJ file of a textured height field of side x side vertices
// (2 (side - 1)^2 faces, "f v/t v/t v/t"), with its MTL file beside it.
// Answers the OBJ path.
std::string writeLargeObj(const std::string& folder, int side);

} // namespace tamblin::bench
