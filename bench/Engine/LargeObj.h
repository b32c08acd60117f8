#pragma once

#include <string>

namespace tamblin::bench {

// Writes an OBJ file of a textured height field of side x side vertices
// (2 (side - 1)^2 faces, "f v/t/n v/t/n v/t/n") with positions, normals and
// texture coordinates, its rows split into four bands of four materials, and
// its MTL file beside it. Answers the OBJ path.
std::string writeLargeObj(const std::string& folder, int side);

} // namespace tamblin::bench
