/*
 * Generates a bumpy, textured height-field grid as OBJ text with its MTL beside it. Positions,
 * texture coordinates and normals are each written as one row-major pass over all side x side
 * points. Faces then split each grid cell into two triangles, and the material changes at each
 * band boundary.
 */
#include "LargeObj.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace tamblin::bench {
namespace {

constexpr int kMaterials = 4;

double height(int x, int y) { return 0.05 * std::sin(x * 0.05) * std::cos(y * 0.07); }

} // namespace

std::string writeLargeObj(const std::string& folder, int side)
{
    if (std::FILE* mtl = std::fopen((folder + "/big.mtl").c_str(), "w")) {
        for (int m = 0; m < kMaterials; ++m)
            std::fprintf(mtl, "newmtl band%d\nKd 0.8 0.8 0.8\nNs 10\nmap_Kd tex_%d.jpg\n", m, m);
        std::fclose(mtl);
    }
    const std::string path = folder + "/big.obj";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "w"), &std::fclose);
    // When the OBJ cannot be opened, an empty path is returned, though the MTL may already be on
    // disk.
    if (!out)
        return {};
    std::fputs("# a bumpy textured sheet\nmtllib big.mtl\n", out.get());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(out.get(), "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, height(x, y));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(out.get(), "vt %.6f %.6f\n", double(x) / (side - 1), double(y) / (side - 1));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The normal of the height field from its central differences.
            const double dx = (height(x + 1, y) - height(x - 1, y)) / 0.02;
            const double dy = (height(x, y + 1) - height(x, y - 1)) / 0.02;
            const double length = std::sqrt(dx * dx + dy * dy + 1);
            std::fprintf(out.get(), "vn %.6f %.6f %.6f\n", -dx / length, -dy / length, 1 / length);
        }
    // Ceiling division spreads the side - 1 cell rows over the four materials: side 720 gives (719
    // + 3) / 4 = 180 rows per band, starting bands at y 0, 180, 360 and 540.
    const int bandRows = (side - 1 + kMaterials - 1) / kMaterials;
    for (int y = 0; y + 1 < side; ++y) {
        if (y % bandRows == 0)
            std::fprintf(out.get(), "usemtl band%d\n", y / bandRows);
        for (int x = 0; x + 1 < side; ++x) {
            // OBJ indices start at 1, so grid point (x, y) is y * side + x + 1. That one index
            // serves v, vt and vn alike because all three lists share the same order.
            const int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
            std::fprintf(out.get(), "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, d, d, d, a,
                         a, a, d, d, d, c, c, c);
        }
    }
    return path;
}

} // namespace tamblin::bench
