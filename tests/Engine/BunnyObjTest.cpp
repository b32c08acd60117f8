// A real OBJ file written by others: the bunny of Debian's glmark2-data.
#include "Engine/MeshChunking.h"
#include "Engine/ParserOBJ.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamblin::engine {
namespace {

using tamblin::test::readFile;
using tamblin::test::TempDir;
using tamblin::test::writeFile;

// Place where the model lies when its package is installed; both tests skip when it is absent.
constexpr const char* kBunny = "/usr/share/glmark2/models/bunny.obj";

TEST(BunnyObj, WithoutUsemtlIsMaterialIsNull)
{
    if (!std::filesystem::exists(kBunny))
        GTEST_SKIP() << "glmark2-data is not installed";
    Mesh mesh;
    // The file has faces but no usemtl line, so loading fails and the first failure recorded must
    // be kMaterialIsNull.
    EXPECT_FALSE(ParserOBJ::Load(mesh, kBunny));
    ASSERT_FALSE(mesh.failures.empty());
    EXPECT_EQ(mesh.failures.front(), kMaterialIsNull);
}

TEST(BunnyObj, WithAMaterialAndTextureCoordinatesLoadsWhole)
{
    if (!std::filesystem::exists(kBunny))
        GTEST_SKIP() << "glmark2-data is not installed";
    const std::string bunny = readFile(kBunny);
    size_t vertices = 0;
    // A match of "v " counts only at the file's start or right after a newline, so only vertex
    // lines are counted, never "vt" or "vn" lines.
    for (size_t at = 0; (at = bunny.find("v ", at)) != std::string::npos; at += 2)
        vertices += at == 0 || bunny[at - 1] == '\n';
    std::string texcoords;
    for (size_t k = 0; k < vertices; ++k)
        texcoords += "vt " + std::to_string(double(k % 1000) / 1000.0) + " 0.5\n";

    TempDir dir;
    writeFile(dir.file("bunny.mtl"), "newmtl fur\nKd 0.9 0.9 0.9\nmap_Kd fur.jpg\n");
    // The library and usemtl lines go first, so every face of the file falls under material fur,
    // and the texture coordinates come before the file's own lines.
    writeFile(dir.file("bunny.obj"), "mtllib bunny.mtl\nusemtl fur\n" + texcoords + bunny);
    Mesh mesh;
    ASSERT_TRUE(ParserOBJ::Load(mesh, dir.file("bunny.obj")));
    EXPECT_EQ(mesh.parse.positionCount(), 34835u);
    ASSERT_EQ(mesh.parse.groups.size(), 1u);
    EXPECT_EQ(mesh.parse.groups[0].faces.size(), 69666u);

    ASSERT_TRUE(BuildChunks(mesh));
    ASSERT_EQ(mesh.chunks.size(), 1u);
    EXPECT_EQ(mesh.chunks[0].vertexCount(), 34835u);
    EXPECT_EQ(mesh.triangleCount(), 69666u);
    EXPECT_EQ(mesh.material(0).texturePath, dir.file("fur.jpg"));
}

} // namespace
} // namespace tamblin::engine
