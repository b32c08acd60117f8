/*
 * Checks how LoadTextureImage sizes, finds and writes back a project texture, how toRgba5551 packs
 * pixels into 16 bits, and how LoadMeshTextures hands out texture ids. Each test builds its JPEG
 * fixtures in its own TempDir with writeJpeg. It then reads the file back with readFile for its
 * bytes and with sizeOnDisk for its pixel size, so it can tell a rewritten texture from one left
 * alone. The `builtFromText` argument selects the sizing rule: true scales the longer side to 1024
 * either way, while false only reduces a side longer than 1024.
 */
#include "Engine/textures/TextureImage.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

namespace tamblin::engine {
namespace {

using tamblin::test::readFile;
using tamblin::test::TempDir;

// Fills the whole picture with one flat colour, so any size it is later scaled to still decodes
// cleanly.
void writeJpeg(const std::string& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 50));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "JPEG"));
}

// Reports the size of the file as Qt decodes it now; a file that fails to load gives the empty
// image's size, which matches no expectation here.
QSize sizeOnDisk(const std::string& path)
{
    QImage image;
    image.load(QString::fromStdString(path));
    return image.size();
}

TEST(TextureImage, OneThousandTwentyFourRule)
{
    // One case per row: the starting size, whether the mesh came from text, the size expected
    // afterwards, and whether the file on disk must have been written again.
    const struct {
        const char* name;
        int width, height;
        bool builtFromText;
        int expectedWidth, expectedHeight;
        bool rewritten;
    } cases[] = {
        {"small, from text: enlarged", 512, 512, true, 1024, 1024, true},
        {"small, from binary: unchanged", 512, 512, false, 512, 512, false},
        {"exactly 1024, from binary: unchanged", 1024, 300, false, 1024, 300, false},
        {"wide, from binary: reduced", 2048, 1000, false, 1024, 500, true},
        {"tall, from text: reduced", 600, 3000, true, 205, 1024, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeJpeg(dir.file("tex_0.jpg"), c.width, c.height);
        const std::string before = readFile(dir.file("tex_0.jpg"));
        const auto texture = LoadTextureImage(dir.file("tex_0.jpg"), dir.path(), c.builtFromText);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->width, c.expectedWidth);
        EXPECT_EQ(texture->height, c.expectedHeight);
        // One 16-bit texel per pixel of the resulting size.
        EXPECT_EQ(texture->texels.size(), size_t(c.expectedWidth) * size_t(c.expectedHeight));
        EXPECT_EQ(texture->rewritten, c.rewritten);
        EXPECT_EQ(sizeOnDisk(dir.file("tex_0.jpg")), QSize(c.expectedWidth, c.expectedHeight));
        // An untouched file must be byte-identical, not just the same size, since re-encoding a
        // JPEG changes its bytes.
        if (!c.rewritten) {
            EXPECT_EQ(readFile(dir.file("tex_0.jpg")), before);
        }
    }
}

// The first open, from text, writes the 1024 x 1024 result back; a later open from the binary
// cache finds 1024 already and must leave the file alone.
TEST(TextureImage, EnlargedOnTheFirstOpenFromTextThenUsedUnchanged)
{
    TempDir dir;
    writeJpeg(dir.file("tex_0.jpg"), 512, 512);
    ASSERT_TRUE(LoadTextureImage(dir.file("tex_0.jpg"), dir.path(), true));
    const std::string afterFirstOpen = readFile(dir.file("tex_0.jpg"));
    const auto later = LoadTextureImage(dir.file("tex_0.jpg"), dir.path(), false);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->width, 1024);
    EXPECT_FALSE(later->rewritten);
    EXPECT_EQ(readFile(dir.file("tex_0.jpg")), afterFirstOpen);
}

TEST(TextureImage, FallsBackToTheProjectFolderByFileName)
{
    TempDir dir;
    writeJpeg(dir.file("tex_0.jpg"), 64, 32);
    // The stored folder does not exist; the file is found in the project folder by its name, and
    // sourcePath reports where it was actually read.
    const auto moved = LoadTextureImage("/documents/of/another/time/tex_0.jpg", dir.path(), false);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->sourcePath, dir.file("tex_0.jpg"));
    EXPECT_EQ(moved->width, 64);

    // A name missing from both places gives no texture, and so does a file of that name that is
    // not a picture.
    EXPECT_FALSE(LoadTextureImage("/documents/of/another/time/tex_1.jpg", dir.path(), false));
    tamblin::test::writeFile(dir.file("tex_2.jpg"), "not a picture");
    EXPECT_FALSE(LoadTextureImage(dir.file("tex_2.jpg"), dir.path(), false));
}

TEST(TextureImage, PathsLeadingOutsideTheProjectFolderAreNeitherReadNorWritten)
{
    // A 300 x 200 picture beside the project: from a text build it would be
    // enlarged to 1024 x 683 and written back, if it were taken.
    TempDir dir;
    const std::string project = dir.file("project");
    std::filesystem::create_directories(project + "/sub");
    std::filesystem::create_directories(dir.file("outside"));
    writeJpeg(dir.file("outside/secret.jpg"), 300, 200);
    // One link points at the outside file and the other at the outside folder, so both a linked
    // file and a path running through a linked folder are covered.
    std::filesystem::create_symlink(dir.file("outside/secret.jpg"), project + "/linked.jpg");
    std::filesystem::create_symlink(dir.file("outside"), project + "/sub/out");
    const std::string before = readFile(dir.file("outside/secret.jpg"));
    // The cases are a "..", a nested "..", an absolute outside path, the linked file and the path
    // through the linked folder; all of them must be refused.
    for (const std::string& path : {project + "/../outside/secret.jpg", project + "/sub/../../outside/secret.jpg",
                                    dir.file("outside/secret.jpg"), project + "/linked.jpg", project + "/sub/out/secret.jpg"}) {
        EXPECT_FALSE(LoadTextureImage(path, project, true)) << path;
    }
    // Neither the bytes nor the size of the outside picture may change, since a taken text build
    // would have rewritten it.
    EXPECT_EQ(readFile(dir.file("outside/secret.jpg")), before);
    EXPECT_EQ(sizeOnDisk(dir.file("outside/secret.jpg")), QSize(300, 200));

    // The same name inside the folder is still found, and only it is rewritten.
    writeJpeg(project + "/secret.jpg", 300, 200);
    // The ".." path is refused as it stands, but its file name exists inside the project, so the
    // fallback by name takes that file and reports it in canonical form.
    const auto inside = LoadTextureImage(project + "/../outside/secret.jpg", project, true);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->sourcePath, std::filesystem::canonical(project + "/secret.jpg").string());
    // 300 x 200 from text: the 300-pixel side becomes 1024, and 200 × 1024 / 300 = 682.67 rounds
    // to 683.
    EXPECT_EQ(sizeOnDisk(project + "/secret.jpg"), QSize(1024, 683));
    EXPECT_EQ(readFile(dir.file("outside/secret.jpg")), before);
}

// The layout is red in bits 15–11, green in 10–6, blue in 5–1 and alpha in bit 0, each taken from
// the top bits of the premultiplied 8-bit channel.
TEST(TextureImage, ConvertsPremultipliedRgbaTo5551)
{
    QImage image(4, 1, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(255, 255, 255, 255));
    image.setPixelColor(1, 0, QColor(255, 0, 0, 128)); // premultiplied red 128
    image.setPixelColor(2, 0, QColor(8, 16, 248, 255));
    image.setPixelColor(3, 0, QColor(255, 255, 255, 127)); // alpha's top bit clear
    const std::vector<uint16_t> texels = toRgba5551(image);
    ASSERT_EQ(texels.size(), 4u);
    EXPECT_EQ(texels[0], 0xFFFF);
    // Red 255 at alpha 128 premultiplies to 128, and 128 >> 3 = 16; alpha 128 >> 7 = 1.
    EXPECT_EQ(texels[1], (16 << 11) | 1);
    // 8 >> 3 = 1, 16 >> 3 = 2 and 248 >> 3 = 31, with opaque alpha giving 1.
    EXPECT_EQ(texels[2], (1 << 11) | (2 << 6) | (31 << 1) | 1);
    // White at alpha 127 premultiplies to 127 in each channel, and 127 >> 3 = 15; 127 >> 7 = 0, so
    // the alpha bit is clear.
    EXPECT_EQ(texels[3], (15 << 11) | (15 << 6) | (15 << 1));
}

TEST(TextureImage, EverySourceFormatGivesTheTexelsOfItsPremultipliedRgba)
{
    // Red and blue vary with x, green with y, and alpha with both, except column 3, which is
    // opaque; all values stay within 0–255 (the largest alpha is 60 + 180 + 2 = 242).
    QImage source(7, 3, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixelColor(x, y, QColor(x * 40, y * 90, 255 - x * 30, x == 3 ? 255 : 60 + x * 30 + y));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
                                        QImage::Format_RGBA8888, QImage::Format_RGB888, QImage::Format_Grayscale8}) {
        const QImage image = source.convertToFormat(format);
        // The reference is Qt's own conversion to premultiplied RGBA8888, so formats without alpha
        // come out opaque and grayscale keeps equal channels.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        std::vector<uint16_t> expected;
        for (int y = 0; y < rgba.height(); ++y)
            for (int x = 0; x < rgba.width(); ++x) {
                const uchar* p = rgba.constScanLine(y) + size_t(x) * 4;
                // The same bit packing as in the fixed cases, truncating each channel to its top 5
                // bits and alpha to its top bit.
                expected.push_back(uint16_t(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) | ((p[2] >> 3) << 1) | (p[3] >> 7)));
            }
        EXPECT_EQ(toRgba5551(image), expected) << "format " << int(format);
    }
}

// Material 1 has no texture path and material 3 names a missing file; only materials with a loaded
// image consume an id, in material order from 10, and the rest get -1.
TEST(TextureImage, MeshTexturesGetTheirIdsInMaterialOrder)
{
    TempDir dir;
    writeJpeg(dir.file("a.jpg"), 16, 16);
    writeJpeg(dir.file("c.jpg"), 16, 16);
    Mesh mesh;
    mesh.materials.resize(4);
    mesh.materials[0].texturePath = dir.file("a.jpg");
    mesh.materials[2].texturePath = dir.file("c.jpg");
    mesh.materials[3].texturePath = dir.file("missing.jpg");
    int32_t next = 10;
    const auto ids = LoadMeshTextures(mesh, dir.path(), [&](const TextureImage&) { return next++; });
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 11}));
    EXPECT_EQ(mesh.materials[0].textureId, 10);
    EXPECT_EQ(mesh.materials[1].textureId, -1);
    EXPECT_EQ(mesh.materials[2].textureId, 11);
    EXPECT_EQ(mesh.materials[3].textureId, -1);
}

} // namespace
} // namespace tamblin::engine
