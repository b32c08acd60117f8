#include "cloud/package/ScenePackageReader.h"

#include "Engine/MeshChunking.h"
#include "Measures.h"
#include "ObjectStore.h"
#include "PushRelay.h"
#include "Reconstructor.h"
#include "StandInServices.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"
#include "platform/UserDefaults.h"
#include "platform/imaging/ImageUtil.h"
#include "storage/CoreObj.h"
#include "support/FolderWatch.h"
#include "synth/SequenceGenerator.h"
#include "synth/TruthSurface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace tamblin::cloud {
namespace {

namespace fs = std::filesystem;

services::ReconstructSettings colmapSettings(const std::string& colmap, std::chrono::seconds limit)
{
    services::ReconstructSettings settings;
    settings.method = services::ReconstructMethod::Colmap;
    settings.workerProgram = TAMBLIN_RECONSTRUCT_PROGRAM;
    settings.colmapProgram = colmap;
    settings.timeLimit = limit;
    return settings;
}

// A client of stand-in services that reconstruct with the given colmap.
class Reconstruction {
public:
    Reconstruction(const std::string& colmap, std::chrono::seconds limit) : standIn(false, colmapSettings(colmap, limit))
    {
        EXPECT_TRUE(api.initFromAPI());
    }

    // Uploads the photos as JPEG, registers them with a new scene and starts
    // processing; answers the scene's identifier.
    std::string submit(const std::vector<QImage>& photos)
    {
        EXPECT_TRUE(api.CreatePhotoscene2("capture", 4, "", "device", "token", "", "obj"));
        const std::string sceneId = api.photoSceneID();
        ObjectStoreTarget target = standIn.storeTarget();
        for (std::size_t index = 0; index < photos.size(); ++index) {
            const QByteArray jpeg = platform::ImageUtil::jpegData(photos[index], 0.9);
            const std::string bytes(jpeg.constData(), static_cast<std::size_t>(jpeg.size()));
            const std::string path = home.file("photo" + std::to_string(index) + ".jpg");
            test::writeFile(path, bytes);
            const long pixels = static_cast<long>(photos[index].width()) * photos[index].height();
            const std::string hash = photo_keys::photoHash(bytes);
            EXPECT_TRUE(putObject(target, photo_keys::objectKey(hash, bytes.size(), pixels), path));
            const std::string shot = photo_keys::shotFileName(hash, bytes.size(), pixels);
            EXPECT_TRUE(api.AddShot(sceneId, shot, "0,0,0,1", photos[index].width(), photos[index].height(),
                                    static_cast<int>(index), std::to_string(bytes.size())));
            shotIndex[hash] = index;
        }
        EXPECT_TRUE(api.ProcessPhotoscene(sceneId));
        return sceneId;
    }

    // Waits for the push the service sends when processing ends (kept in
    // pushed) and answers the scene's state then. The push ends the wait the
    // moment it comes; until then the progress is looked at a few times a
    // second and the values seen on the way are kept.
    int waitForEnd(const std::string& sceneId, std::chrono::seconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        services::PushRelay& relay = standIn.services().push();
        while (pushed.empty() && std::chrono::steady_clock::now() < end) {
            pushed = relay.take("token", std::chrono::milliseconds(250));
            if (pushed.empty() && api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr) == kSceneProcessing) {
                progressSeen.push_back(std::atoi(api.currentProgress().c_str()));
            }
        }
        return api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr);
    }

    std::string workFolder() { return standIn.services().config().stateFolder + "/work"; }
    std::string resultsFolder(const std::string& sceneId)
    {
        return standIn.services().config().stateFolder + "/objects/tamblin-photos/RESULTS/" + sceneId;
    }

    test::TempDir home;
    test::StandInServices standIn;
    TamblinAPI api{standIn.clientConfig()};
    std::map<std::string, std::size_t> shotIndex; // photo hash -> index of the photo
    std::vector<int> progressSeen;
    std::string pushed; // the payloads of the push that ended processing
};

QImage noisePhoto(int width, int height, quint32 seed)
{
    QImage photo(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            photo.setPixel(x, y, random.generate() | 0xff000000u);
        }
    }
    return photo;
}

// A killed process lingers as a zombie until its new parent reaps it: that counts as ended.
bool processAlive(const std::string& pidFile)
{
    const std::string pid = test::readFile(pidFile);
    if (pid.empty()) {
        return false;
    }
    const std::string stat = test::readFile("/proc/" + pid.substr(0, pid.find('\n')) + "/stat");
    const std::size_t state = stat.rfind(") ");
    return state != std::string::npos && stat.compare(state + 2, 1, "Z") != 0;
}

// Every way a reconstruction can go wrong ends the same way: the scene
// fails with the service's failure answer and an "ERROR" push, the worker and
// its helpers are gone, no work files or results stay, and the service goes
// on answering.
TEST(Reconstruction, FailuresEndTheSceneCleanly)
{
    struct Case {
        const char* name;
        const char* colmap; // shell script body; $1 is the colmap command
        int photos;
        const char* matcher = nullptr; // the matcher colmap must be asked for, when checked
    };
    const Case cases[] = {
        {"crash", "[ \"$1\" = feature_extractor ] && kill -SEGV $$\nexit 0", 3},
        {"hang", "[ \"$1\" = exhaustive_matcher ] && { echo $$ > \"$PIDFILE\"; exec sleep 300; }\nexit 0", 3},
        {"no model", "exit 0", 3},
        {"unreadable model",
         "case \"$1\" in\n"
         "mapper) mkdir -p \"$7/0\" && touch \"$7/0/points3D.bin\";;\n"
         "model_converter) for f in cameras images points3D; do echo '1 GARBAGE x y' > \"$5/$f.txt\"; done;;\n"
         "esac\nexit 0",
         3},
        // A full disk: writes beyond a size limit fail.
        {"disk full", "[ \"$1\" = feature_extractor ] && { ulimit -f 1; head -c 1000000 /dev/zero > \"$3\" || exit 1; }\nexit 0",
         3},
        {"one photo", "exit 0", 1},
        // Matching every pair of 300 photos would take hours: only the next
        // few photos in order are matched, and no model still fails cleanly.
        {"300 photos", "exit 0", 300, "sequential_matcher"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        test::TempDir tools;
        const std::string colmap = tools.file("colmap");
        const std::string commands = tools.file("commands");
        test::writeFile(colmap, "#!/bin/sh\necho \"$1\" >> '" + commands + "'\n" + row.colmap + "\n");
        fs::permissions(colmap, fs::perms::owner_all);
        const std::string pidFile = tools.file("pid");
        ::setenv("PIDFILE", pidFile.c_str(), 1);

        test::FolderWatch toolsWatch(tools.path());
        Reconstruction reconstruction(colmap, std::chrono::seconds(4));
        std::vector<QImage> photos;
        for (int i = 0; i < row.photos; ++i) {
            photos.push_back(noisePhoto(64, 48, static_cast<quint32>(i + 1)));
        }
        const std::string sceneId = reconstruction.submit(photos);
        if (std::string(row.name) == "hang") {
            ASSERT_TRUE(toolsWatch.waitUntil([&] { return test::readFile(pidFile).find('\n') != std::string::npos; },
                                             std::chrono::seconds(30)))
                << "the matcher never started";
            // A hanging reconstruction holds no request up.
            const auto asked = std::chrono::steady_clock::now();
            EXPECT_EQ(reconstruction.api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr), kSceneProcessing);
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
        }
        EXPECT_EQ(reconstruction.waitForEnd(sceneId, std::chrono::seconds(60)), kSceneFailed);
        EXPECT_EQ(reconstruction.pushed, "[{\"projectID\":\"" + sceneId + "\",\"status\":\"ERROR\"}]");
        EXPECT_FALSE(processAlive(pidFile));
        EXPECT_TRUE(!fs::exists(reconstruction.workFolder()) || fs::is_empty(reconstruction.workFolder()));
        EXPECT_FALSE(fs::exists(reconstruction.resultsFolder(sceneId)));
        EXPECT_EQ(reconstruction.api.GetPolygonCount(sceneId), 0);
        if (row.matcher != nullptr) {
            const std::string asked = test::readFile(commands);
            EXPECT_NE(asked.find(row.matcher), std::string::npos) << asked;
            EXPECT_EQ(asked.find("exhaustive_matcher"), std::string::npos) << asked;
        }
        ::unsetenv("PIDFILE");
    }
}

// Photos that do not reconstruct fail the same way with the real program:
// blank ones give it nothing to match, one photo three times no baseline.
TEST(Reconstruction, PhotosWithoutAModelFailWithTheRealProgram)
{
    const std::string colmap = services::findProgram("colmap");
    if (colmap.empty()) {
        GTEST_SKIP() << "colmap is not installed (scripts/setup installs it)";
    }
    // Three photos each: one pixel differs, so that the store keeps three.
    std::vector<QImage> blank, same;
    for (int i = 0; i < 3; ++i) {
        blank.emplace_back(320, 180, QImage::Format_RGB32);
        blank.back().fill(QColor(128, 128, 128));
        same.push_back(noisePhoto(320, 180, 7));
        blank.back().setPixel(0, 0, qRgb(i, i, i));
        same.back().setPixel(0, 0, qRgb(i, i, i));
    }
    const std::pair<const char*, std::vector<QImage>> cases[] = {{"blank", blank}, {"all the same", same}};
    for (const auto& [name, photos] : cases) {
        SCOPED_TRACE(name);
        Reconstruction reconstruction(colmap, std::chrono::seconds(120));
        const std::string sceneId = reconstruction.submit(photos);
        EXPECT_EQ(reconstruction.waitForEnd(sceneId, std::chrono::seconds(150)), kSceneFailed);
        EXPECT_TRUE(!fs::exists(reconstruction.workFolder()) || fs::is_empty(reconstruction.workFolder()));
        EXPECT_FALSE(fs::exists(reconstruction.resultsFolder(sceneId)));
    }
}

// Twelve small photos of a building on open ground, around half of it: the
// client's package reader and mesh reader take the result, and once the
// reconstruction's camera centres are matched to the true ones (a similarity)
// its surface lies on the scene's and its texture has the scene's colours.
TEST(Reconstruction, SyntheticOrbitBecomesATexturedModelOfTheScene)
{
    const std::string colmap = services::findProgram("colmap");
    if (colmap.empty()) {
        GTEST_SKIP() << "colmap is not installed (scripts/setup installs it)";
    }
    synth::SequenceOptions options;
    options.frames = 12;
    options.width = 640;
    options.height = 360;
    options.degrees = 165;
    options.texture = synth::TextureKind::Noise;
    options.scene = synth::SceneKind::Object;
    const synth::SequenceGenerator generator(options);
    std::vector<QImage> photos;
    for (int frame = 0; frame < options.frames; ++frame) {
        QImage photo(options.width, options.height, QImage::Format_ARGB32);
        generator.render(frame, photo.bits());
        photos.push_back(photo.convertToFormat(QImage::Format_RGB32));
    }

    Reconstruction reconstruction(colmap, std::chrono::seconds(600));
    const std::string sceneId = reconstruction.submit(photos);
    ASSERT_EQ(reconstruction.waitForEnd(sceneId, std::chrono::seconds(900)), kSceneReady);
    // Progress follows the stages: it rises through several values on the way.
    const std::vector<int>& seen = reconstruction.progressSeen;
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(std::set<int>(seen.begin(), seen.end()).size(), 4u);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int percent) { return percent >= 0 && percent < 100; }));

    // The client's readers take the package and the mesh.
    test::TempDir home;
    platform::UserDefaults defaults{home.file("defaults.json")};
    storage::CoreObj registry{defaults, nullptr};
    const std::string documents = home.file("Documents");
    const std::string folder = documents + "/orbit";
    fs::create_directories(folder);
    registry.projectList().push_back("orbit");
    registry.projectIDList().push_back("-2");
    registry.projectStatusList().push_back("downloaded");
    ASSERT_TRUE(reconstruction.api.WritePhotoSceneData(folder + "/scene.3dp", "3dp"));
    ScenePackageReader reader(
        ScenePackageReader::Environment{reconstruction.api, registry, documents, reconstruction.standIn.storeHost()});
    bool tooBig = false;
    const auto meshFile = reader.Read3dpGetObj("orbit", "scene.3dp", &tooBig, false);
    ASSERT_TRUE(meshFile.has_value());
    engine::Mesh mesh;
    ASSERT_TRUE(engine::BuildFromText(mesh, *meshFile));
    EXPECT_TRUE(mesh.failures.empty());
    EXPECT_GT(mesh.triangleCount(), 1000u);
    EXPECT_EQ(static_cast<long>(mesh.triangleCount()), reconstruction.api.GetPolygonCount(sceneId));
    ASSERT_EQ(mesh.materialCount(), 1u);
    const QImage texture(QString::fromStdString(folder + "/tex_0.jpg"));
    EXPECT_GE(texture.width(), 256);

    // The package places the photos; match those places to the true ones.
    const std::string package = test::readFile(folder + "/scene.3dp");
    const std::string xml
        = QString::fromUtf16(reinterpret_cast<const char16_t*>(package.data()), static_cast<qsizetype>(package.size() / 2))
              .toStdString();
    const std::regex shot(R"re(<IPLN hash="([^"]+)"/><CAMERA centre="([^"]+)"/>)re");
    std::vector<Eigen::Vector3d> placed, truth;
    for (auto match = std::sregex_iterator(xml.begin(), xml.end(), shot); match != std::sregex_iterator(); ++match) {
        std::string hash = (*match)[1].str();
        hash = hash.substr(0, hash.find('-'));
        hash.erase(std::remove(hash.begin(), hash.end(), '/'), hash.end());
        ASSERT_EQ(reconstruction.shotIndex.count(hash), 1u) << hash;
        const synth::CameraPose pose = generator.pose(static_cast<int>(reconstruction.shotIndex[hash]));
        std::istringstream centre((*match)[2].str());
        Eigen::Vector3d position;
        centre >> position.x() >> position.y() >> position.z();
        placed.push_back(position);
        truth.emplace_back(pose.centre[0], pose.centre[1], pose.centre[2]);
    }
    ASSERT_GE(placed.size(), 10u) << "most photos are placed";
    for (const engine::MeshChunk& chunk : mesh.chunks) {
        EXPECT_LE(chunk.vertexCount(), 65535u);
    }
    std::string error;
    const auto alignment = measure::alignCentres(placed, truth, &error);
    ASSERT_TRUE(alignment.has_value()) << error;
    EXPECT_LT(alignment->rms, 0.02) << "the photos are placed as they were taken";
    // The model stands upright in the viewer: its +z is the scene's up (-y).
    const Eigen::Vector3d up = alignment->similarity.topLeftCorner<3, 3>() * Eigen::Vector3d::UnitZ();
    EXPECT_GT(-up.normalized().y(), std::cos(10.0 * M_PI / 180.0)) << up.transpose();
    measure::TexturedModel model = measure::modelFromMesh(mesh);
    model.transform(alignment->similarity);
    const measure::Measures measures = measure::measure(
        model, measure::fromSynth(synth::seenSurfaceSamples(generator, synth::kTruthSpacing, synth::kTruthReach)),
        measure::defaultThresholds());
    std::printf("%s", measure::describe(measures).c_str());
    // Measured here (three runs): median accuracy 0.011, 95% of the model
    // within 5 cm of the truth, 20% of the truth within 5 cm of the model (a
    // surface from the sparse points covers the building and the ground near
    // it only), colour error 3.5-5.3 of 255. The bounds leave room for
    // colmap's randomness and still fail a model off by a scale error of a
    // few per cent, a surface floating off the scene, a texture shifted or
    // upside down, or a model of a small part of the scene.
    EXPECT_LT(measures.accuracyMedian, 0.025);
    EXPECT_GT(measures.accuracy[3], 0.85);
    EXPECT_GT(measures.completeness[3], 0.12);
    EXPECT_LT(measures.colourMean, 10.0);
}

} // namespace
} // namespace tamblin::cloud
