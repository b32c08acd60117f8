#include "Reconstructor.h"
#include "StandInServices.h"
#include "cloud/MiscUtils.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"
#include "platform/imaging/ImageUtil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

namespace tamblin::cloud {
namespace {

namespace fs = std::filesystem;

struct Shot {
    int width;
    int height;
    std::optional<std::string> focal; // none: the request carries no focal
};

// Registers one uploaded photo as AddShot does, with or without a focal.
bool registerShot(TamblinAPI& api, const std::string& sceneId, const std::string& file, const Shot& shot, const std::string& size)
{
    TamblinAPI::Args args{{"photosceneid", sceneId}, {"type", "image"}, {"file[0]", file}, {"fileindex[0]", "001"}};
    if (shot.focal) {
        args.emplace_back("focal[0]", *shot.focal);
    }
    args.insert(args.end(),
                {{"metadata_name[0][0]", "rot_quaternion"},
                 {"metadata_name[0][1]", "width"},
                 {"metadata_name[0][2]", "height"},
                 {"metadata_value[0][0]", "0.500000,-0.000000,-0.000000,0.000000"},
                 {"metadata_value[0][1]", std::to_string(shot.width)},
                 {"metadata_value[0][2]", std::to_string(shot.height)}});
    std::string answer;
    return api.SendApiMessage(&answer, true, true, "file", args) == kServiceCompleted
        && MiscUtils::GetXMLToken(answer, "filesize") == size;
}

// Photos of two cameras and sizes and photos sent without a focal, in one
// scene: each kind becomes a camera of its own for colmap, the given focal
// lengths turned into pixels of that photo size, the missing one left for
// colmap to estimate (no camera parameters).
TEST(ReconstructionCameras, EachCameraAndSizeGetsItsOwnFocal)
{
    test::TempDir tools;
    const std::string colmap = tools.file("colmap");
    const std::string calls = tools.file("calls");
    // Logs each feature extraction with the photos of its list ($7), then
    // gives no model: the scene fails once the cameras have been seen.
    test::writeFile(colmap,
                    "#!/bin/sh\n[ \"$1\" = feature_extractor ] && { echo \"$*\"; echo \"photos $(tr '\\n' ' ' < \"$7\")\"; } >> '"
                        + calls + "'\nexit 0\n");
    fs::permissions(colmap, fs::perms::owner_all);

    services::ReconstructSettings settings;
    settings.method = services::ReconstructMethod::Colmap;
    settings.workerProgram = TAMBLIN_RECONSTRUCT_PROGRAM;
    settings.colmapProgram = colmap;
    settings.timeLimit = std::chrono::seconds(30);
    test::StandInServices standIn(false, settings);
    TamblinAPI api(standIn.clientConfig());
    ASSERT_TRUE(api.initFromAPI());
    ASSERT_TRUE(api.CreatePhotoscene2("mixed", 4, "", "device", "token", "", "obj"));
    const std::string sceneId = api.photoSceneID();

    const Shot shots[] = {
        {64, 48, "27.04"}, {48, 64, "50"}, {64, 48, std::nullopt}, {64, 48, "27.04"}, {48, 64, "50"}, {64, 48, "0"},
    };
    ObjectStoreTarget target = standIn.storeTarget();
    for (std::size_t i = 0; i < std::size(shots); ++i) {
        QImage photo(shots[i].width, shots[i].height, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(int(i) * 50, 200, 200));
        const QByteArray jpeg = platform::ImageUtil::jpegData(photo, 0.9);
        const std::string bytes(jpeg.constData(), std::size_t(jpeg.size()));
        const long pixels = long(shots[i].width) * shots[i].height;
        const std::string hash = photo_keys::photoHash(bytes);
        ASSERT_TRUE(putObjectContent(target, photo_keys::objectKey(hash, bytes.size(), pixels), bytes, nullptr));
        ASSERT_TRUE(registerShot(api, sceneId, photo_keys::shotFileName(hash, bytes.size(), pixels), shots[i],
                                 std::to_string(bytes.size())));
    }
    ASSERT_TRUE(api.ProcessPhotoscene(sceneId));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr) == kSceneProcessing && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // Camera parameters (focal in pixels, principal point) -> the photos given them.
    std::map<std::string, std::string> cameras;
    std::istringstream log(test::readFile(calls));
    std::string call, photos;
    while (std::getline(log, call) && std::getline(log, photos)) {
        const std::size_t at = call.find("--ImageReader.camera_params ");
        const std::string params
            = at == std::string::npos ? "estimated" : call.substr(at + 28, call.find(' ', at + 28) - at - 28);
        EXPECT_EQ(cameras.count(params), 0u) << "one extraction per camera: " << params;
        cameras[params] = photos;
    }
    const std::map<std::string, std::string> expected{
        {"48.071,32.000,24.000,0", "photos 0001.jpg 0004.jpg "}, // 27.04 mm of 36 along 64 pixels
        {"88.889,24.000,32.000,0", "photos 0002.jpg 0005.jpg "}, // 50 mm, the portrait size
        {"estimated", "photos 0003.jpg 0006.jpg "}, // no focal, and a focal of 0
    };
    EXPECT_EQ(cameras, expected);
}

} // namespace
} // namespace tamblin::cloud
