#include "LargeObj.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace tamblin::bench {

std::string writeLargeObj(const std::string& folder, int side)
{
    if (std::FILE* mtl = std::fopen((folder + "/big.mtl").c_str(), "w")) {
        std::fputs("newmtl skin\nKd 0.8 0.8 0.8\nmap_Kd tex_0.jpg\n", mtl);
        std::fclose(mtl);
    }
    const std::string path = folder + "/big.obj";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "w"), &std::fclose);
    if (!out)
        return {};
    std::fputs("# a bumpy textured sheet\nmtllib big.mtl\n", out.get());
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(out.get(), "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, 0.05 * std::sin(x * 0.05) * std::cos(y * 0.07));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::fprintf(out.get(), "vt %.6f %.6f\n", double(x) / (side - 1), double(y) / (side - 1));
    std::fputs("usemtl skin\n", out.get());
    for (int y = 0; y + 1 < side; ++y) {
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
            std::fprintf(out.get(), "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, d, d, a, a, d, d, c, c);
        }
    }
    return path;
}

} // namespace tamblin::bench
