#pragma once

#include "Engine/Mesh.h"
#include "support/TempDir.h"

#include <string>
#include <vector>

namespace tamblin::engine::test {

// Writes "name.obj" (and "name.mtl" when given) into the folder; answers the
// OBJ path.
std::string writeObj(const tamblin::test::TempDir& dir, const std::string& obj, const std::string& mtl = {},
                     const std::string& name = "tex");

// A one-material MTL text whose only material is called `name`.
std::string singleMaterialMtl(const std::string& name = "m0");

// OBJ text of `vertexCount` vertices (each with its own texture coordinate)
// and the given faces (1-based), all under "usemtl m0" with "tex.mtl".
std::string objWithFaces(size_t vertexCount, const std::vector<std::array<int, 3>>& faces);

// The triangles of the mesh as position triples, chunk by chunk, in order:
// lets a test compare what was drawn with what the file said.
std::vector<std::array<float, 9>> trianglesOf(const Mesh& mesh);

// The position of OBJ vertex k (0-based) as objWithFaces writes it.
std::array<float, 3> fixturePosition(size_t k);

} // namespace tamblin::engine::test
