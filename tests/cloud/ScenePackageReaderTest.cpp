#include "cloud/package/ScenePackageReader.h"

#include "Engine/MeshChunking.h"
#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "SceneResult.h"
#include "StandInServices.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"
#include "platform/UserDefaults.h"
#include "platform/imaging/ImageUtil.h"
#include "storage/CoreObj.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

namespace tamblin::cloud {
namespace {

namespace fs = std::filesystem;

// Members are initialised in declaration order: defaults needs home, registry needs defaults, and
// api needs standIn, so reordering these fields breaks construction.
class ScenePackageReaderTest : public ::testing::Test {
protected:
    test::StandInServices standIn;
    test::TempDir home;
    platform::UserDefaults defaults{home.file("defaults.json")};
    storage::CoreObj registry{defaults, nullptr};
    TamblinAPI api{standIn.clientConfig()};
    std::string documents = home.file("Documents");

    // A fresh reader is built on each call. The caps default to 64 MiB for the package and 256 MiB
    // inflated; tests pass smaller caps to reach the refusals.
    ScenePackageReader reader(std::uintmax_t maxPackageBytes = 64u << 20, std::uintmax_t maxInflatedBytes = 256u << 20)
    {
        ScenePackageReader::Environment environment{api, registry, documents, standIn.storeHost()};
        environment.maxPackageBytes = maxPackageBytes;
        environment.maxInflatedBytes = maxInflatedBytes;
        return ScenePackageReader(environment);
    }

    std::string storedMeshArchive(const std::string& sceneId)
    {
        return standIn.services().config().stateFolder + "/objects/tamblin-photos/RESULTS/" + sceneId + "/XREF/" + sceneId;
    }

    // The project gets the placeholder identifier "-2" with status downloaded; a full-mode read
    // replaces it with the scene's identifier.
    std::string project(const std::string& name)
    {
        fs::create_directories(documents + "/" + name);
        registry.projectList().push_back(name);
        registry.projectIDList().push_back("-2");
        registry.projectStatusList().push_back("downloaded");
        return documents + "/" + name;
    }

    // Uploads two 320 x 240 JPEG photos, processes the scene and answers its
    // identifier once the stand-in has stored the result.
    std::string processedScene()
    {
        api.initFromAPI();
        EXPECT_TRUE(api.CreatePhotoscene2("capture", 4, "", "device", "token", "", "obj"));
        const std::string sceneId = api.photoSceneID();
        ObjectStoreTarget target = standIn.storeTarget();
        for (int index = 0; index < 2; ++index) {
            QImage photo(320, 240, QImage::Format_RGB32);
            photo.fill(index == 0 ? Qt::green : Qt::yellow);
            const QByteArray jpeg = platform::ImageUtil::jpegData(photo, 0.9);
            const std::string bytes(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
            const std::string path = home.file("photo" + std::to_string(index) + ".jpg");
            test::writeFile(path, bytes);
            const std::string hash = photo_keys::photoHash(bytes);
            // 76800 is the pixel count of a 320 x 240 photo.
            EXPECT_TRUE(putObject(target, photo_keys::objectKey(hash, bytes.size(), 76800), path));
            EXPECT_TRUE(api.AddShot(sceneId, photo_keys::shotFileName(hash, bytes.size(), 76800), "0,0,0,1", 320, 240, index,
                                    std::to_string(bytes.size())));
        }
        EXPECT_TRUE(api.ProcessPhotoscene(sceneId));
        standIn.finishProcessing();
        EXPECT_EQ(api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr), kSceneReady);
        return sceneId;
    }

    std::string downloadPackage(const std::string& folder)
    {
        EXPECT_TRUE(api.WritePhotoSceneData(folder + "/scene.3dp", "3dp"));
        return folder + "/scene.3dp";
    }

    static void writePackage(const std::string& path, const std::string& xml)
    {
        // The package is written as UTF-16 little-endian with no byte-order mark, the form the
        // reader takes directly.
        test::writeFile(path, services::toUtf16LittleEndian(xml));
    }
};

TEST_F(ScenePackageReaderTest, FullModeFetchesAndUnpacksTheMesh)
{
    const std::string sceneId = processedScene();
    const std::string folder = project("2013_03_07_09_05_03");
    downloadPackage(folder);

    bool tooBig = false;
    const auto mesh = reader().Read3dpGetObj("2013_03_07_09_05_03", "scene.3dp", &tooBig, false);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_FALSE(tooBig);
    // The unpacked tex.obj is renamed after the scene; the material and texture keep their archive
    // names.
    EXPECT_EQ(*mesh, folder + "/" + sceneId + ".obj");
    EXPECT_TRUE(fs::exists(*mesh));
    EXPECT_FALSE(fs::exists(folder + "/tex.obj"));
    EXPECT_TRUE(fs::exists(folder + "/tex.mtl"));
    EXPECT_TRUE(fs::exists(folder + "/tex_0.jpg"));
    EXPECT_EQ(test::readFile(folder + "/meshUrl"),
              "http://" + standIn.storeHost() + "/tamblin-photos/RESULTS/" + sceneId + "/XREF/" + sceneId);
    EXPECT_EQ(registry.projectIDList().back(), sceneId);
    const QImage icon(QString::fromStdString(folder + "/icon.jpg"));
    EXPECT_EQ(icon.size(), QSize(120, 120));
    // The unpacked mesh is one the viewer's reader takes.
    engine::Mesh loaded;
    EXPECT_TRUE(engine::BuildFromText(loaded, *mesh));
    EXPECT_TRUE(loaded.failures.empty());
    EXPECT_EQ(loaded.triangleCount(), 12u);
    EXPECT_EQ(loaded.materialCount(), 1u);
}

TEST_F(ScenePackageReaderTest, FailedMeshFetchFailsTheReadButAMissingThumbnailDoesNot)
{
    const std::string sceneId = processedScene();
    const std::string folder = project("p");
    downloadPackage(folder);
    // The photos are gone from the store: no thumbnail, the read goes on.
    fs::remove_all(standIn.services().config().stateFolder + "/objects/tamblin-photos/IMAGES");
    EXPECT_TRUE(reader().Read3dpGetObj("p", "scene.3dp", nullptr, false).has_value());
    EXPECT_FALSE(fs::exists(folder + "/icon.jpg"));

    // The mesh archive is gone: the read fails.
    fs::remove(storedMeshArchive(sceneId));
    EXPECT_FALSE(reader().Read3dpGetObj("p", "scene.3dp", nullptr, false).has_value());
}

TEST_F(ScenePackageReaderTest, MeshArchiveBeyondTheInflationCapIsRefusedAndLeavesNothing)
{
    const std::string sceneId = processedScene();
    const std::string folder = project("p");
    downloadPackage(folder);
    // A gzip bomb in small: 3 MB of zeros behind a mesh and a material.
    const std::string bomb = home.file("bomb");
    fs::create_directories(bomb);
    test::writeFile(bomb + "/tex.obj", "v 0 0 0\n");
    test::writeFile(bomb + "/tex.mtl", "newmtl m0\n");
    test::writeFile(bomb + "/tex_0.jpg", std::string(3u << 20, '\0'));
    ASSERT_EQ(test::runShell("tar -czf '" + storedMeshArchive(sceneId) + "' -C '" + bomb + "' tex.obj tex.mtl tex_0.jpg"), 0);
    ASSERT_LT(fs::file_size(storedMeshArchive(sceneId)), 64u << 10);

    // A refused inflation leaves none of the archive's files, not even those that would fit under
    // the cap.
    EXPECT_FALSE(reader(64u << 20, 1u << 20).Read3dpGetObj("p", "scene.3dp", nullptr, false).has_value());
    for (const std::string& name : {std::string("tex.obj"), std::string("tex.mtl"), std::string("tex_0.jpg"), sceneId + ".obj"}) {
        EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
    }
    // Within the cap the same archive unpacks.
    EXPECT_TRUE(reader(64u << 20, 4u << 20).Read3dpGetObj("p", "scene.3dp", nullptr, false).has_value());
    EXPECT_TRUE(fs::exists(folder + "/tex_0.jpg"));
}

TEST_F(ScenePackageReaderTest, FaceLimitIsFiveHundredThousand)
{
    // Exactly 500000 faces is accepted; one more is refused with tooBig set and no mesh.
    for (const long faces : {500000L, 500001L}) {
        const std::string sceneId = processedScene();
        standIn.services().photoScene().setFaceCount(sceneId, faces);
        const std::string name = "faces" + std::to_string(faces);
        downloadPackage(project(name));
        bool tooBig = false;
        const auto mesh = reader().Read3dpGetObj(name, "scene.3dp", &tooBig, false);
        EXPECT_EQ(mesh.has_value(), faces == 500000) << faces;
        EXPECT_EQ(tooBig, faces == 500001) << faces;
    }
}

// A plain package is read in place. Gzipped and byte-order-marked packages are inflated to a file
// named without ".3dp", and a later read reuses that file.
TEST_F(ScenePackageReaderTest, CompressedAndMarkedPackagesAreInflatedOnce)
{
    const std::string folder = project("p");
    const std::string xml = "<?xml version=\"1.0\"?>\n<TKML id=\"ABC\"><XREF t=\"mesh\" url=\"R/XREF/m\"/></TKML>";
    writePackage(folder + "/plain.3dp", xml);
    writePackage(folder + "/zipped", xml);
    ASSERT_EQ(test::runShell("gzip -c '" + folder + "/zipped' > '" + folder + "/zipped.3dp' && rm '" + folder + "/zipped'"), 0);
    test::writeFile(folder + "/marked.3dp", "\xff\xfe" + services::toUtf16LittleEndian(xml));

    for (const char* file : {"plain.3dp", "zipped.3dp", "marked.3dp"}) {
        const auto document = reader().allocExtractXMLFrom3DP(folder, file);
        ASSERT_TRUE(document.has_value()) << file;
        EXPECT_EQ(ScenePackageReader::allocExtractProjectIDFromXML(*document), "ABC") << file;
    }
    EXPECT_FALSE(fs::exists(folder + "/plain")); // read directly
    EXPECT_TRUE(fs::exists(folder + "/zipped"));
    EXPECT_TRUE(fs::exists(folder + "/marked")); // a byte-order mark counts as compressed

    // The inflated file is reused, not made again.
    test::writeFile(folder + "/zipped", services::toUtf16LittleEndian("<?xml ?><TKML id=\"KEPT\"/>"));
    EXPECT_EQ(ScenePackageReader::allocExtractProjectIDFromXML(*reader().allocExtractXMLFrom3DP(folder, "zipped.3dp")), "KEPT");
}

// The last XREF whose t matches "mesh" in any case wins, and the texture reference is skipped. The
// URL is built from the store host and the bucket.
TEST_F(ScenePackageReaderTest, MeshLocationIsTheLastMeshReference)
{
    api.initFromAPI();
    const std::string folder = project("p");
    writePackage(folder + "/scene.3dp",
                 "<?xml version=\"1.0\"?>\n<TKML id=\"X\"><XREF t=\"mesh\" url=\"A/XREF/first\"/>"
                 "<XREF t=\"texture\" url=\"T/XREF/t\"/><XREF t=\"MESH\" url=\"B/XREF/second\"/></TKML>");
    const std::string expected = "http://" + standIn.storeHost() + "/tamblin-photos/B/XREF/second";
    EXPECT_EQ(reader().Read3dpGetObj(folder, "scene.3dp", nullptr, true), expected);
    EXPECT_EQ(test::readFile(folder + "/meshUrl"), expected);
    // Mesh-location mode leaves the registry unchanged, so the placeholder "-2" is still there.
    EXPECT_EQ(registry.projectIDList().back(), "-2"); // mesh-location mode leaves the registry alone

    const std::string other = project("q");
    writePackage(other + "/scene.3dp", "<?xml version=\"1.0\"?>\n<TKML id=\"Y\"><XREF t=\"mesh\" url=\"C/XREF/only\"/></TKML>");
    EXPECT_EQ(reader().meshLocation(other), "http://" + standIn.storeHost() + "/tamblin-photos/C/XREF/only");
}

TEST_F(ScenePackageReaderTest, HostilePackagesFailCleanly)
{
    api.initFromAPI();
    struct Case {
        const char* name;
        std::string content; // written as is
    };
    auto package = [](const std::string& url) {
        return services::toUtf16LittleEndian("<?xml version=\"1.0\"?>\n<TKML id=\"X\"><XREF t=\"mesh\" url=\"" + url
                                             + "\"/></TKML>");
    };
    // Each case must fail and leave no meshUrl. The URL cases change the host, inject a CR LF
    // through entities, climb with "..", add a query or start at the root. The rest declare an
    // entity, use another root element, give an odd byte count that cannot be UTF-16, or start
    // with gzip magic followed by garbage.
    const Case cases[] = {
        {"host change", package("x@evil.example/XREF/m")},
        {"request line", package("a/XREF/m&#13;&#10;Host: evil")},
        {"dot-dot", package("a/../../XREF/m")},
        {"query", package("a/XREF/m?x=1")},
        {"absolute", package("/XREF/m")},
        {"XML bomb",
         services::toUtf16LittleEndian("<?xml version=\"1.0\"?><!DOCTYPE TKML [<!ENTITY a \"aaaa\">]>"
                                       "<TKML id=\"&a;\"/>")},
        {"no TKML", services::toUtf16LittleEndian("<?xml version=\"1.0\"?><OTHER id=\"1\"/>")},
        {"odd byte count", package("a/XREF/m") + "x"},
        {"not text", std::string("\x1f\x8b\x08\x00garbage", 12)},
    };
    for (const Case& c : cases) {
        const std::string folder = project("hostile");
        test::writeFile(folder + "/scene.3dp", c.content);
        EXPECT_FALSE(reader().Read3dpGetObj(folder, "scene.3dp", nullptr, true).has_value()) << c.name;
        EXPECT_FALSE(fs::exists(folder + "/meshUrl")) << c.name;
        fs::remove_all(folder);
    }
    const std::string folder = project("huge");
    test::writeFile(folder + "/scene.3dp", package("a/XREF/m"));
    // A 16-byte package cap is smaller than this package, so the read is refused on size.
    EXPECT_FALSE(reader(16).Read3dpGetObj(folder, "scene.3dp", nullptr, true).has_value());
    // A name of just ".3dp" leaves an empty stem, so the inflated file would land on the folder's
    // own path.
    EXPECT_FALSE(reader().allocExtractXMLFrom3DP(folder, ".3dp").has_value()); // would inflate into the parent
    EXPECT_EQ(fs::directory_iterator(home.path()) != fs::directory_iterator(), true);
    EXPECT_FALSE(fs::exists(home.file("Documents/hug")));
}

// AFTER_SUBMIT removes the photos, metadata and uploadstate. AFTER_OPEN removes the inflated
// package, the zip and the tex.obj, tex.mtl and X.obj meshes. Any other mode removes nothing.
TEST(ScenePackageCleanUp, ModesRemoveTheirFilesOnly)
{
    struct Case {
        const char* mode;
        std::vector<std::string> kept;
    };
    // The photos (image_*) go after the result came in: the result's
    // texture (tex_0.jpg) is then in the folder too and stays.
    const std::vector<std::string> files
        = {"image_01_a.jpg", "image_02_b.png",    "icon.jpg", "shot.png", "icon.png", "metadata", "uploadstate", "scene",
           "scene.3dp",      "scene.3dp.obj.zip", "tex.mtl",  "tex.obj",  "X.obj",    "tex.msh",  "meshUrl",     "tex_0.jpg"};
    const Case cases[] = {
        {"AFTER_SUBMIT",
         {"icon.jpg", "shot.png", "icon.png", "scene", "scene.3dp", "scene.3dp.obj.zip", "tex.mtl", "tex.obj", "X.obj", "tex.msh",
          "meshUrl", "tex_0.jpg"}},
        {"AFTER_OPEN",
         {"image_01_a.jpg", "image_02_b.png", "icon.jpg", "shot.png", "icon.png", "metadata", "uploadstate", "scene.3dp",
          "tex.msh", "meshUrl", "tex_0.jpg"}},
        {"OTHER", files},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        for (const std::string& file : files) {
            test::writeFile(dir.file(file), "x");
        }
        EXPECT_TRUE(ScenePackageReader::CleanProjectDir(c.mode, dir.path()));
        std::vector<std::string> left;
        for (const auto& item : fs::directory_iterator(dir.path())) {
            left.push_back(item.path().filename().string());
        }
        // Directory iteration order is unspecified, so both lists are sorted before they are
        // compared.
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = c.kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << c.mode;
    }
}

} // namespace
} // namespace tamblin::cloud
