/*
 * Tests LoadMat on small material files written to a temporary folder. It checks which values are
 * read over the defaults, which malformed lines make the load fail, and how texture paths and line
 * ends are resolved.
 */
#include "Engine/ParserOBJ.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace tamblin::engine {
namespace {

using tamblin::test::TempDir;
using tamblin::test::writeFile;

TEST(LoadMat, ReadsMaterialsInFileOrderOverDefaults)
{
    TempDir dir;
    // The second material's name line ends in a carriage return and newline, yet its name must
    // come out as plain "second".
    writeFile(dir.file("tex.mtl"),
              "# made by hand\nnewmtl first\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\n"
              "Ke 5 5 5\nNs 12\nNi 1.5\nd 0.5\nillum 2\nmap_Kd skin.jpg\n"
              "newmtl second\r\nmap_Ka a.jpg\nmap_Kd b.jpg\n");
    Mesh mesh;
    // Texture file names are joined to this folder, not to the folder that holds the material
    // file.
    mesh.parse.directory = "/meshes/";
    ASSERT_TRUE(ParserOBJ::LoadMat(mesh, dir.file("tex.mtl")));
    ASSERT_EQ(mesh.materialCount(), 2u);

    const Material& first = mesh.material(0);
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(first.name, "first");
    EXPECT_EQ(first.ambient, (Rgba{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(first.diffuse, (Rgba{0.4f, 0.5f, 0.6f, 1}));
    EXPECT_EQ(first.specular, (Rgba{0.7f, 0.8f, 0.9f, 1}));
    EXPECT_EQ(first.emission, (Rgba{0, 0, 0, 1})); // Ke is not read
    EXPECT_EQ(first.shininess, 1.5f); // every N line counts; Ni came last
    EXPECT_EQ(first.texturePath, "/meshes/skin.jpg");
    EXPECT_EQ(first.textureId, -1);

    const Material& second = mesh.material(1);
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(second.name, "second");
    // The second material sets only maps, so its colours and shininess show the defaults: diffuse
    // 0.8, ambient 0.2 and shininess 1.
    EXPECT_EQ(second.diffuse, (Rgba{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_EQ(second.ambient, (Rgba{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(second.shininess, 1.0f);
    EXPECT_EQ(second.texturePath, "/meshes/b.jpg"); // every m line counts; the last wins
}

TEST(LoadMat, BadLineMarkStandsOnlyWhenNothingGoodFollows)
{
    const struct {
        const char* name;
        const char* text;
        bool loads;
    } cases[] = {
        {"bad Kd last", "newmtl a\nKd 1 1\n", false},
        {"bad Kd then good Ns", "newmtl a\nKd 1 1\nNs 3\n", true},
        {"bad Kd then only a comment", "newmtl a\nKd x 1 1\n# fine\n", false},
        {"Kd before any newmtl", "Kd 1 1 1\n", false},
        {"Kd before newmtl, then good lines", "Kd 1 1 1\nnewmtl a\n", true},
        {"newmtl without a name", "newmtl a\nnewmtl\n", false},
        {"map without a file", "newmtl a\nmap_Kd\n", false},
        {"N without a number", "newmtl a\nNs\n", false},
        {"unread K kinds are skipped", "newmtl a\nKe 1\n", true},
        {"empty file", "", true},
    };
    // A bad line fails the load only when no good line follows it. Kd with two numbers followed by
    // Ns loads, but a comment after the bad line does not count as good.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("m.mtl"), c.text);
        Mesh mesh;
        EXPECT_EQ(ParserOBJ::LoadMat(mesh, dir.file("m.mtl")), c.loads);
        if (!c.loads) {
            ASSERT_FALSE(mesh.failures.empty());
            EXPECT_EQ(mesh.failures.back(), kMaterialNotRead);
        }
    }
}

TEST(LoadMat, MissingFileFailsTexturesFallBackToTheMaterialFolderAndLinesEndAtZero)
{
    TempDir dir;
    Mesh mesh;
    EXPECT_FALSE(ParserOBJ::LoadMat(mesh, dir.file("absent.mtl")));
    // A line ends at a zero byte, as a C string would.
    const char text[] = "newmtl a\nmap_Kd t.jpg\0 junk\n";
    // sizeof text - 1 drops only the array's own final zero, so the zero after t.jpg is written
    // into the file.
    writeFile(dir.file("m.mtl"), std::string(text, sizeof text - 1));
    ASSERT_TRUE(ParserOBJ::LoadMat(mesh, dir.file("m.mtl")));
    // The path stops at the zero byte, so " junk" is not part of it.
    EXPECT_EQ(mesh.material(0).texturePath, dir.file("t.jpg"));
}

} // namespace
} // namespace tamblin::engine
