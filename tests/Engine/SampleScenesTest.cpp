// The sample scenes the build generates, installed into a project folder the
// way start-up copies them, and opened as the viewer opens a project.
#include "Engine/MeshSource.h"
#include "Engine/ParserOBJ.h"
#include "Engine/textures/TextureImage.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>
#include <set>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;
using tamblin::test::readFile;
using tamblin::test::TempDir;

// Ten sample base names; each one prefixes that sample's resource files, and the final check
// expects ten distinct mesh caches from them.
const char* const kSamples[] = {"BestTrex",     "HumanSkull",  "statueSample",   "humanoidStatue", "bustSample",
                                "brontosaurus", "museumPiece", "portraitSample", "guanyin",        "churchDoor"};

// Resource base name and type, and the file name it is installed under.
const std::pair<const char*, const char*> kResources[] = {{"scene.3dp", "scene.3dp"},
                                                          {"icon.jpg", "icon.jpg"},
                                                          {"tex.msh", "tex.msh"},
                                                          {"tex.mtl", "tex.mtl"},
                                                          {"tex_0.jpg", "tex_0.jpg"}};

std::string resource(const std::string& sample, const std::string& name)
{
    // The build's resource folder holds the files flat as "<sample>_<name>", so "BestTrex" and
    // "tex.msh" give ".../BestTrex_tex.msh".
    return std::string(TAMBLIN_RESOURCE_DIR) + "/" + sample + "_" + name;
}

// Reads the bytes as little-endian UTF-16 pairs: a pair with a zero high byte keeps its low byte,
// any other pair becomes '?', and an odd trailing byte is dropped, so "<\0?\0" gives "<?".
std::string utf16LittleEndianToLatin(const std::string& bytes)
{
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
    return text;
}

TEST(SampleScenes, EveryResourceExistsAndEverySampleOpensWithItsTexture)
{
    std::set<std::string> distinctMeshes;
    for (const char* sample : kSamples) {
        SCOPED_TRACE(sample);
        // A fresh folder per sample, so one sample's files can never satisfy another's checks.
        TempDir documents;
        const std::string folder = documents.file(sample);
        fs::create_directory(folder);
        // Each resource must be present before it is copied, and it is copied under its installed
        // name.
        for (const auto& [name, destination] : kResources) {
            ASSERT_TRUE(fs::exists(resource(sample, name))) << name;
            fs::copy_file(resource(sample, name), folder + "/" + destination);
        }

        Mesh mesh;
        int cleanups = 0;
        // The callback counts clean-up calls; a freshly installed sample must open from its binary
        // cache without triggering any.
        const MeshOpening opening = OpenProjectMesh(mesh, "", folder, [&](auto&, auto&) { ++cleanups; });
        ASSERT_TRUE(opening.loaded);
        EXPECT_EQ(opening.source, MeshSource::Binary);
        EXPECT_EQ(cleanups, 0);
        EXPECT_GE(mesh.triangleCount(), 2000u);
        EXPECT_LE(mesh.triangleCount(), 500000u);
        ASSERT_EQ(mesh.materialCount(), 1u);
        EXPECT_FALSE(mesh.boundingBox().empty);
        // The raw cache bytes are collected so that the last check can show that no two samples
        // ship the same mesh.
        distinctMeshes.insert(readFile(folder + "/tex.msh"));

        // The stored texture path is from the time the scene was made; the
        // texture is found in the project folder by its name.
        const auto ids = LoadMeshTextures(mesh, folder, [](const TextureImage& t) { return t.width > 0 ? 1 : -1; });
        // The callback gives 1 only to an image of positive width, so {1} means the one material's
        // texture was found in the folder and decoded.
        EXPECT_EQ(ids, (std::vector<int32_t>{1}));

        Mesh materials;
        // The material file read on its own must resolve its texture to the installed file and
        // name the same material as the binary mesh.
        ASSERT_TRUE(ParserOBJ::LoadMat(materials, folder + "/tex.mtl"));
        ASSERT_EQ(materials.materialCount(), 1u);
        EXPECT_EQ(materials.material(0).texturePath, folder + "/tex_0.jpg");
        EXPECT_EQ(materials.material(0).name, mesh.material(0).name);

        const QImage icon(QString::fromStdString(folder + "/icon.jpg"), "JPEG");
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.width(), icon.height());

        // The package file is checked as text only after narrowing its UTF-16 bytes: the byte
        // count must be even, and the text must begin with an XML declaration and contain the two
        // markers.
        const std::string package = readFile(folder + "/scene.3dp");
        const std::string text = utf16LittleEndianToLatin(package);
        EXPECT_EQ(package.size() % 2, 0u);
        EXPECT_EQ(text.rfind("<?xml ", 0), 0u);
        EXPECT_NE(text.find("<TKML id=\""), std::string::npos);
        EXPECT_NE(text.find("t=\"mesh\""), std::string::npos);
    }
    // A shared mesh between two samples would collapse entries in the set and make it smaller than
    // the sample list.
    EXPECT_EQ(distinctMeshes.size(), std::size(kSamples));
}

} // namespace
} // namespace tamblin::engine
