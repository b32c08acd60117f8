// Submitting a capture's photos to the stand-in services on loopback: for
// each of 40 photos of 1 MB, hash its content, PUT it into the object store
// (SigV4) and register it with AddShot.
#include "ObjectStore.h"
#include "Services.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"
#include "platform/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace tamblin;

constexpr int kPhotos = 40;
constexpr std::size_t kPhotoBytes = 1 << 20;

void BM_UploadCapture(benchmark::State& state)
{
    std::string folder = (std::filesystem::temp_directory_path() / "tamblin-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    services::ServicesConfig config;
    config.stateFolder = folder + "/state";
    config.clientSecrets = services::ServicesConfig::clientSecretsFromSettings();
    services::Services standIn;
    if (!standIn.start(config)) {
        state.SkipWithError("services did not start");
        return;
    }
    std::mt19937 random(7);
    std::vector<std::string> paths;
    for (int i = 0; i < kPhotos; ++i) {
        std::string bytes(kPhotoBytes, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        paths.push_back(folder + "/image_" + std::to_string(i) + ".jpg");
        std::ofstream(paths.back(), std::ios::binary) << bytes;
    }
    cloud::TamblinAPI::Config clientConfig;
    clientConfig.baseUrl = "http://127.0.0.1:" + std::to_string(standIn.apiPort()) + "/API/2.0/";
    clientConfig.credentials = cloud::ClientCredentials::forClass(platform::Settings::shared(), true);
    cloud::TamblinAPI api(clientConfig);
    api.initFromAPI();
    cloud::ObjectStoreTarget target;
    target.scheme = "http";
    target.host = "127.0.0.1:" + std::to_string(standIn.storePort());
    target.bucket = api.m_sBucket();
    target.keyId = api.m_sKeyID();
    target.secret = api.m_sSecret();

    for (auto _ : state) {
        api.CreatePhotoscene2("bench", 4, "", "device", "token", "", "obj");
        const std::string scene = api.photoSceneID();
        for (int i = 0; i < kPhotos; ++i) {
            std::ifstream in(paths[static_cast<std::size_t>(i)], std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            const std::string bytes = content.str();
            const std::string hash = cloud::photo_keys::photoHash(bytes);
            const long long pixels = 1280 * 720;
            if (!cloud::putObject(target, cloud::photo_keys::objectKey(hash, bytes.size(), pixels),
                                  paths[static_cast<std::size_t>(i)])
                     .ok
                || !api.AddShot(scene, cloud::photo_keys::shotFileName(hash, bytes.size(), pixels), "0,0,0,1", 1280, 720, i,
                                std::to_string(bytes.size()))) {
                state.SkipWithError("upload refused");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPhotos * static_cast<int64_t>(kPhotoBytes));
    standIn.stop();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_UploadCapture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
