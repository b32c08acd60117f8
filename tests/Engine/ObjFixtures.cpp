/*
 * Builds OBJ and MTL texts for the engine tests, writes them into a temporary folder, and turns a
 * built Mesh back into triangle positions. objWithFaces places vertex k at fixturePosition(k) with
 * u = (k mod 100) / 100, so tests can predict both from an OBJ index.
 */
#include "ObjFixtures.h"

#include <cstdio>

namespace tamblin::engine::test {

std::string writeObj(const tamblin::test::TempDir& dir, const std::string& obj, const std::string& mtl, const std::string& name)
{
    // An empty MTL text writes no file, which is how tests make a missing material library.
    if (!mtl.empty())
        tamblin::test::writeFile(dir.file(name + ".mtl"), mtl);
    tamblin::test::writeFile(dir.file(name + ".obj"), obj);
    return dir.file(name + ".obj");
}

std::string singleMaterialMtl(const std::string& name) { return "newmtl " + name + "\nKd 1 1 1\nmap_Kd tex_0.jpg\n"; }

// x = k keeps every vertex distinct; the other two axes only vary it.
std::array<float, 3> fixturePosition(size_t k) { return {float(k), float(k % 7), -float(k % 13)}; }

std::string objWithFaces(size_t vertexCount, const std::vector<std::array<int, 3>>& faces)
{
    std::string text = "mtllib tex.mtl\n";
    char line[96];
    for (size_t k = 0; k < vertexCount; ++k) {
        const auto p = fixturePosition(k);
        // %g keeps six significant digits, so the coordinates print exactly for k below one
        // million; v is always 0.5.
        std::snprintf(line, sizeof line, "v %g %g %g\nvt %g 0.5\n", double(p[0]), double(p[1]), double(p[2]),
                      double(k % 100) / 100.0);
        text += line;
    }
    text += "usemtl m0\n";
    for (const auto& f : faces) {
        // Each corner names the same index for its position and its texture coordinate.
        std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\n", f[0], f[0], f[1], f[1], f[2], f[2]);
        text += line;
    }
    return text;
}

std::vector<std::array<float, 9>> trianglesOf(const Mesh& mesh)
{
    std::vector<std::array<float, 9>> triangles;
    for (const MeshChunk& chunk : mesh.chunks) {
        // Reads whole index triples only; at() throws on an index past the positions instead of
        // reading beyond them.
        for (size_t i = 0; i + 2 < chunk.indices.size(); i += 3) {
            std::array<float, 9> t{};
            for (size_t corner = 0; corner < 3; ++corner)
                for (size_t axis = 0; axis < 3; ++axis)
                    t[corner * 3 + axis] = chunk.positions.at(size_t(chunk.indices[i + corner]) * 3 + axis);
            triangles.push_back(t);
        }
    }
    return triangles;
}

} // namespace tamblin::engine::test
