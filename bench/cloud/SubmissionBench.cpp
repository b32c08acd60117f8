// bench_submission: a whole submission through the project workflow, from "to_create" to
// "processing" (creation, the upload worker, every shot, the processing
// request, the clean-up), against the stand-in services in this process;
// beside it the upload loop alone (hash, PUT, AddShot per photo) and the
// floor: one curl process doing the same signed PUTs to the same store.
//
// Memory: the photos are written once per run and hard-linked into each
// iteration's project folder outside the timing, so every iteration reads
// warm files; the stand-in's store is emptied between iterations (outside
// the timing) so every PUT is a real one.
#include "ObjectStore.h"
#include "Services.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"
#include "cloud/workflow/JpegSize.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/Digest.h"
#include "platform/FileContents.h"
#include "platform/ManualRunLoop.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

using namespace tamblin;
namespace fs = std::filesystem;

constexpr std::size_t kPhotoBytes = 1 << 20;

// Answers every user check with true at once, so the workflow never waits on a person, and counts
// alerts instead of showing them.
class SilentDelegate final : public cloud::WorkflowDelegate {
public:
    void workflowVerifyUser(cloud::ProjectWorkflow&, std::function<void(bool)> answer) override { answer(true); }
    // The alert's answer callback is never invoked; the alert is only counted.
    void workflowAlert(cloud::ProjectWorkflow&, const platform::Alert&, platform::Alerts::Answer) override { ++alerts; }
    int alerts = 0;
};

// Stand-in services, photos on disk and a client, shared by the benchmarks.
struct Bench {
    std::string folder;
    services::Services standIn;
    std::vector<std::string> photos;
    std::unique_ptr<cloud::TamblinAPI> api;

    explicit Bench(int count)
    {
        folder = (fs::temp_directory_path() / "tamblin-submit-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        services::ServicesConfig config;
        config.stateFolder = folder + "/state";
        config.clientSecrets = services::ServicesConfig::clientSecretsFromSettings();
        config.processingTime = std::chrono::hours(1);
        if (!standIn.start(config)) {
            std::abort();
        }
        // Fixed seed 7, so every run writes the same noise.
        std::mt19937 random(7);
        fs::create_directories(folder + "/photos");
        for (int i = 0; i < count; ++i) {
            // A JPEG frame header (1280 x 720), then noise.
            std::string bytes = std::string("\xFF\xD8\xFF\xC0\x00\x11\x08\x02\xD0\x05\x00", 11);
            // Grows the 11-byte header to kPhotoBytes; the loop then overwrites bytes 11 onward,
            // so the header stays at the front of each photo.
            bytes.resize(kPhotoBytes);
            for (std::size_t at = 11; at < bytes.size(); ++at) {
                // The cast keeps only the low byte of each 32-bit value.
                bytes[at] = static_cast<char>(random());
            }
            char name[32];
            // Zero-padded to three digits, e.g. image_007.jpg, so names sort in index order up to
            // 999 photos.
            std::snprintf(name, sizeof name, "image_%03d.jpg", i);
            photos.push_back(folder + "/photos/" + name);
            std::ofstream(photos.back(), std::ios::binary) << bytes;
        }
        cloud::TamblinAPI::Config clientConfig;
        clientConfig.baseUrl = "http://127.0.0.1:" + std::to_string(standIn.apiPort()) + "/API/2.0/";
        clientConfig.credentials = cloud::ClientCredentials::forClass(platform::Settings::shared(), true);
        // target() later reads bucket, key id and secret from this client, after initFromAPI has
        // run.
        api = std::make_unique<cloud::TamblinAPI>(clientConfig);
        api->initFromAPI();
    }
    ~Bench()
    {
        // Stops the services before the folder that holds their state is removed.
        standIn.stop();
        fs::remove_all(folder);
    }

    std::string storeHost() const { return "127.0.0.1:" + std::to_string(standIn.storePort()); }
    cloud::ObjectStoreTarget target() const
    {
        cloud::ObjectStoreTarget target;
        target.scheme = "http";
        target.host = storeHost();
        target.bucket = api->m_sBucket();
        target.keyId = api->m_sKeyID();
        target.secret = api->m_sSecret();
        return target;
    }
    void emptyStore() { fs::remove_all(folder + "/state/objects/" + standIn.store().bucket() + "/IMAGES"); }
};

void BM_UploadLoopAlone(benchmark::State& state)
{
    // The photo count from Arg(40).
    const int count = static_cast<int>(state.range(0));
    Bench bench(count);
    const cloud::ObjectStoreTarget target = bench.target();
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        bench.emptyStore();
        state.ResumeTiming();
        // Each timed iteration creates a new photoscene and reads its id back before any shot is
        // added.
        bench.api->CreatePhotoscene2("bench", 4, "", "device", "token", "", "obj");
        const std::string scene = bench.api->photoSceneID();
        for (int i = 0; i < count; ++i) {
            const std::string& path = bench.photos[static_cast<std::size_t>(i)];
            // An unreadable file becomes an empty string rather than a failure.
            const std::string bytes = platform::readFileContents(path).value_or("");
            const std::string hash = cloud::photo_keys::photoHash(bytes);
            // A header jpegSize cannot read gives a default PixelSize; pixels is widened to long
            // long, e.g. 1280 x 720 = 921,600.
            const auto size = cloud::jpegSize(bytes).value_or(cloud::PixelSize{});
            const long long pixels = static_cast<long long>(size.width) * size.height;
            // A refused PUT or a refused AddShot ends the benchmark with an error; i is passed as
            // the shot's index.
            if (!cloud::putObject(target, cloud::photo_keys::objectKey(hash, bytes.size(), pixels), path)
                || !bench.api->AddShot(scene, cloud::photo_keys::shotFileName(hash, bytes.size(), pixels), "0,0,0,1", size.width,
                                       size.height, i, std::to_string(bytes.size()))) {
                state.SkipWithError("upload refused");
                return;
            }
        }
        // Processing is requested once per iteration, after every shot.
        bench.api->ProcessPhotoscene(scene);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(kPhotoBytes));
}

void BM_WholeSubmission(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Bench bench(count);
    // The workflow's callbacks run on this manual loop, set as main for the run and cleared at the
    // end.
    platform::ManualRunLoop loop;
    platform::RunLoop::setMain(&loop);
    platform::UserDefaults defaults(bench.folder + "/defaults.json");
    storage::CoreObj registry(defaults, &loop);
    SilentDelegate delegate;
    cloud::ProjectWorkflow::Environment environment(loop, registry);
    environment.documents = bench.folder + "/Documents";
    environment.storeHost = bench.storeHost();
    environment.storeTarget = [&](const std::string&, const std::string&, const std::string&) { return bench.target(); };
    cloud::ProjectWorkflow workflow(environment, delegate);
    workflow.setTamblin(bench.api.get());
    // Gives each iteration its own project name, capture_0, capture_1, and so on, so no folder is
    // reused.
    int round = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        bench.emptyStore();
        const std::string name = "capture_" + std::to_string(round++);
        const std::string projectFolder = environment.documents + "/" + name;
        fs::create_directories(projectFolder);
        std::string metadata;
        for (const std::string& photo : bench.photos) {
            // Hard links rather than copies: the untimed setup copies no file data, and the timed
            // part reads the files Bench wrote once.
            fs::create_hard_link(photo, projectFolder + "/" + fs::path(photo).filename().string());
            // One metadata line per photo, the same identity rotation for each.
            metadata += "0.000000,0.000000,0.000000,1.000000\n";
        }
        std::ofstream(projectFolder + "/metadata") << metadata;
        // The local photoscene is created untimed; only Submit and its workers are timed.
        workflow.CreateLocalPhotoscene(name, 0);
        state.ResumeTiming();
        workflow.Submit(name);
        // Polls in 1 ms waits until no worker runs, then runPending drains callbacks still queued
        // so the status list shows the end.
        while (workflow.runningWorkers() > 0) {
            loop.waitAndRun(std::chrono::milliseconds(1));
        }
        loop.runPending();
        // The last status must be "processing"; any other stops the benchmark with that status in
        // its message.
        if (registry.projectStatusList().back() != "processing") {
            state.SkipWithError(("ended " + registry.projectStatusList().back()).c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(kPhotoBytes));
    // Cleared before the local loop is destroyed.
    platform::RunLoop::setMain(nullptr);
}

// One curl process, the same signed PUTs (payload hashes computed before,
// outside the timing).
void BM_CurlPutFloor(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Bench bench(count);
    const cloud::ObjectStoreTarget target = bench.target();
    const std::string config = bench.folder + "/curl.config";
    {
        std::ofstream out(config);
        for (int i = 0; i < count; ++i) {
            const std::string& path = bench.photos[static_cast<std::size_t>(i)];
            const std::string bytes = platform::readFileContents(path).value_or("");
            if (i > 0) {
                out << "next\n";
            }
            // Keys are IMAGES/floor/<i>, inside the prefix that emptyStore removes; the region is
            // fixed at us-east-1.
            out << "url = \"http://" << target.host << "/" << target.bucket << "/IMAGES/floor/" << i << "\"\n"
                << "upload-file = \"" << path << "\"\n"
                << "aws-sigv4 = \"aws:amz:us-east-1:s3\"\n"
                << "user = \"" << target.keyId << ":" << target.secret << "\"\n"
                << "header = \"x-amz-content-sha256: " << platform::digest::hex(platform::digest::sha256(bytes)) << "\"\n"
                << "header = \"x-amz-storage-class: REDUCED_REDUNDANCY\"\n"
                << "header = \"Content-Type: image/jpeg\"\n"
                << "silent\nfail\noutput = \"/dev/null\"\n";
        }
    }
    // A single curl process performs every PUT listed in the config.
    const std::string command = "curl -K '" + config + "'";
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        bench.emptyStore();
        // Stored PUTs counted before the run; afterward the difference must equal count, checked
        // with timing paused.
        const int before = bench.standIn.store().storedPuts();
        state.ResumeTiming();
        // Any non-zero exit, including an HTTP error under the config's fail option, skips with an
        // error.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.PauseTiming();
        if (bench.standIn.store().storedPuts() - before != count) {
            state.SkipWithError("curl's PUTs were not all stored");
            return;
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(kPhotoBytes));
}

// Wall time is reported because the floor's work happens in a child curl process; iteration counts
// are fixed at 3 for the 40-photo cases.
BENCHMARK(BM_CurlPutFloor)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UploadLoopAlone)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The whole submission runs at 10, 40, 100 and 200 photos, two iterations each; Bench writes that
// many 1 MiB photos for each size.
BENCHMARK(BM_WholeSubmission)->Arg(10)->Arg(40)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
