// Scenes processed as batch jobs of a Slurm cluster: a one-node cluster on
// this machine runs the worker program (its stand-in cube, no colmap) on the
// photos copied to a shared folder; the service follows each job through
// the cluster's queue, a re-queue (as after a node failure) and its end.
#include "ObjectStore.h"
#include "OneNodeSlurm.h"
#include "PhotoSceneService.h"
#include "ServiceDatabase.h"
#include "ServicesProcess.h"
#include "StandInServices.h"
#include "cloud/MiscUtils.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace tamblin::cloud {
namespace {

class SlurmScheduler : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!test::OneNodeSlurm::missingPrograms().empty()) {
            return;
        }
        cluster = std::make_unique<test::OneNodeSlurm>();
        if (!cluster->start(&clusterError)) {
            cluster.reset();
        }
    }
    static void TearDownTestSuite() { cluster.reset(); }

    void SetUp() override
    {
        const std::string missing = test::OneNodeSlurm::missingPrograms();
        if (!missing.empty()) {
            GTEST_SKIP() << "Slurm is not installed (no " << missing << "; scripts/packages/slurm.txt names it)";
        }
        ASSERT_TRUE(cluster) << clusterError;
    }

    // The services with the Slurm scheduler, running this worker program.
    void startServices(const std::string& worker)
    {
        services::ReconstructSettings settings;
        settings.method = services::ReconstructMethod::Cube;
        settings.scheduler = services::Scheduler::Slurm;
        settings.workerProgram = worker;
        settings.sharedFolder = shared.path();
        settings.workers = 2;
        settings.timeLimit = std::chrono::seconds(120);
        standIn = std::make_unique<test::StandInServices>(false, settings);
        api = std::make_unique<TamblinAPI>(standIn->clientConfig());
        api->initFromAPI();
    }

    // A scene with two photos, asked to be processed.
    std::string submit(const std::string& name)
    {
        if (!api->CreatePhotoscene2(name, 4, "", "slurm-device", "", "", "obj")) {
            return {};
        }
        const std::string sceneId = api->photoSceneID();
        for (int i = 0; i < 2; ++i) {
            const std::string content = name + " photo " + std::to_string(i);
            const std::string hash = photo_keys::photoHash(content);
            if (!standIn->services().store().put(photo_keys::objectKey(hash, content.size(), 640 * 480), content, "STANDARD")
                || !api->AddShot(sceneId, photo_keys::shotFileName(hash, content.size(), 640 * 480), "0,0,0,1", 640, 480, i,
                                 std::to_string(content.size()))) {
                return {};
            }
        }
        return api->ProcessPhotoscene(sceneId) ? sceneId : std::string();
    }

    std::string state(const std::string& sceneId)
    {
        std::string answer;
        api->SendApiMessage(&answer, true, false, "photoscene/" + sceneId);
        return MiscUtils::GetXMLToken(answer, "progressmsg").value_or("no answer");
    }

    std::string progress(const std::string& sceneId)
    {
        std::string answer;
        api->SendApiMessage(&answer, true, false, "photoscene/" + sceneId + "/progress");
        return MiscUtils::GetXMLToken(answer, "progress").value_or("") + " "
            + MiscUtils::GetXMLToken(answer, "progressmsg").value_or("");
    }

    std::string failureOf(const std::string& sceneId)
    {
        std::string error;
        const auto database
            = services::ServiceDatabase::open(standIn->services().config().stateFolder + "/services.sqlite", &error);
        for (const auto& scene : database ? database->scenes() : std::vector<services::ServiceDatabase::Scene>{}) {
            if (scene.id == sceneId) {
                return scene.failure;
            }
        }
        return "no such scene: " + error;
    }

    // A worker that stands in for the real one: this shell script, run
    // with the real worker's arguments ("$@").
    std::string workerScript(const std::string& body)
    {
        const std::string script = shared.file("worker.sh");
        test::writeFile(script, "#!/bin/sh\n" + body);
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script;
    }

    static bool waitUntil(const std::function<bool()>& done, int seconds = 30)
    {
        for (int i = 0; i < seconds * 10; ++i) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    static std::unique_ptr<test::OneNodeSlurm> cluster;
    static std::string clusterError;
    test::TempDir shared;
    std::unique_ptr<test::StandInServices> standIn;
    std::unique_ptr<TamblinAPI> api;
};

std::unique_ptr<test::OneNodeSlurm> SlurmScheduler::cluster;
std::string SlurmScheduler::clusterError;

TEST_F(SlurmScheduler, EachSceneIsABatchJobAndTheClientGetsItsModel)
{
    startServices(TAMBLIN_RECONSTRUCT_PROGRAM);
    const std::string first = submit("first");
    const std::string second = submit("second");
    ASSERT_NE(second, "");
    ASSERT_TRUE(waitUntil([&] { return state(first) == "DONE" && state(second) == "DONE"; }))
        << state(first) << " " << failureOf(first);
    for (const std::string& sceneId : {first, second}) {
        const std::string job = cluster->jobRecord("tamblin-" + sceneId);
        EXPECT_EQ(test::slurmField(job, "JobState"), "COMPLETED") << job;
        EXPECT_EQ(api->GetPhotoSceneWithFormat("3dp", sceneId, nullptr), kSceneReady);
        EXPECT_EQ(api->GetPolygonCount(sceneId), 12); // the worker's cube
        // The job's folder on the shared folder is gone with the job.
        EXPECT_FALSE(std::filesystem::exists(shared.file("work/" + sceneId)));
    }
    const std::string mesh = standIn->services().store().get("RESULTS/" + first + "/XREF/" + first).value_or("");
    EXPECT_NE(mesh, "");
}

// A job the cluster runs again (what --requeue does when its node dies) is
// followed from its new start: the service waits and stores what the second
// run made.
TEST_F(SlurmScheduler, RequeuedJobIsFollowedToItsSecondRun)
{
    // The first run stays busy until re-queued; the second is the real worker.
    const std::string marker = shared.file("ran-once");
    startServices(workerScript("if [ ! -e '" + marker + "' ]; then touch '" + marker
                               + "'; echo 'progress 40 first run'; sleep 60; exit 1; fi\nexec '" TAMBLIN_RECONSTRUCT_PROGRAM
                                 "' \"$@\"\n"));
    const std::string sceneId = submit("requeued");
    ASSERT_NE(sceneId, "");
    std::string job;
    ASSERT_TRUE(waitUntil([&] {
        job = cluster->jobRecord("tamblin-" + sceneId);
        return test::slurmField(job, "JobState") == "RUNNING" && std::filesystem::exists(marker);
    }));
    const std::string jobId = test::slurmField(job, "JobId");
    // The worker's progress comes through the shared folder.
    EXPECT_TRUE(waitUntil([&] { return progress(sceneId) == "40 "; })) << progress(sceneId);
    ASSERT_EQ(test::runShell("scontrol requeue " + jobId), 0);
    // Slurm holds a re-queued job back for two minutes once its first run
    // has ended; let it go at once.
    ASSERT_TRUE(waitUntil([&] { return test::slurmField(cluster->jobRecord("tamblin-" + sceneId), "JobState") == "PENDING"; }));
    // Back in the cluster's queue, the scene says so.
    EXPECT_TRUE(waitUntil([&] { return progress(sceneId) == "0 In queue"; })) << progress(sceneId);
    ASSERT_EQ(test::runShell("scontrol update JobId=" + jobId + " StartTime=now"), 0);
    ASSERT_TRUE(waitUntil([&] { return state(sceneId) != "PROCESSING"; })) << cluster->jobRecord("tamblin-" + sceneId);
    EXPECT_EQ(state(sceneId), "DONE") << failureOf(sceneId);
    job = cluster->jobRecord("tamblin-" + sceneId);
    EXPECT_EQ(test::slurmField(job, "Restarts"), "1") << job;
    EXPECT_EQ(api->GetPolygonCount(sceneId), 12);
}

TEST_F(SlurmScheduler, FailedOrCancelledJobEndsTheScene)
{
    const std::string slow = shared.file("slow");
    startServices(workerScript("if [ -e '" + slow + "' ]; then sleep 60; fi\necho 'error no photo could be read'; exit 1\n"));
    const std::string failing = submit("failing");
    ASSERT_TRUE(waitUntil([&] { return state(failing) != "PROCESSING"; }));
    EXPECT_EQ(state(failing), "ERROR");
    const std::string failure = failureOf(failing);
    EXPECT_NE(failure.find("no photo could be read"), std::string::npos) << failure;
    EXPECT_NE(failure.find("FAILED"), std::string::npos) << failure;

    // A cancelled scene's job is cancelled on the cluster.
    test::writeFile(slow, "");
    const std::string cancelled = submit("cancelled");
    ASSERT_TRUE(waitUntil([&] { return test::slurmField(cluster->jobRecord("tamblin-" + cancelled), "JobState") == "RUNNING"; }));
    ASSERT_TRUE(api->CancelPhotoscene(cancelled));
    ASSERT_TRUE(
        waitUntil([&] { return test::slurmField(cluster->jobRecord("tamblin-" + cancelled), "JobState") == "CANCELLED"; }));
    EXPECT_EQ(state(cancelled), "ERROR");
}

// The service killed (SIGKILL) while its scene's job is on the cluster and
// started again: the old job is cancelled (or has ended), a new one runs,
// and the client gets the model.
TEST_F(SlurmScheduler, SceneOfAKilledServiceIsProcessedAgain)
{
    test::TempDir state;
    test::ServicesProcess process(TAMBLIN_SERVICES_PROGRAM, state.path());
    const std::vector<std::string> options
        = {"--scheduler", "slurm", "--reconstruct", "cube", "--shared-folder", shared.path(), "--workers", "1"};
    std::string error;
    ASSERT_TRUE(process.start(options, &error)) << error;
    // The ports change with every start.
    auto clientConfig = [&process] {
        TamblinAPI::Config config;
        config.baseUrl = process.apiBaseUrl();
        config.credentials = ClientCredentials::forClass(platform::Settings::shared(), true);
        config.tablet = true;
        return config;
    };
    std::string sceneId;
    {
        TamblinAPI client(clientConfig());
        ASSERT_TRUE(client.initFromAPI());
        ObjectStoreTarget target;
        target.scheme = "http";
        target.host = process.storeHost();
        target.bucket = client.m_sBucket();
        target.keyId = client.m_sKeyID();
        target.secret = client.m_sSecret();
        ASSERT_TRUE(client.CreatePhotoscene2("killed", 4, "", "slurm-device", "", "", "obj"));
        sceneId = client.photoSceneID();
        for (int i = 0; i < 2; ++i) {
            const std::string content = "killed photo " + std::to_string(i);
            const std::string hash = photo_keys::photoHash(content);
            ASSERT_TRUE(putObjectContent(target, photo_keys::objectKey(hash, content.size(), 640 * 480), content));
            ASSERT_TRUE(client.AddShot(sceneId, photo_keys::shotFileName(hash, content.size(), 640 * 480), "0,0,0,1", 640, 480, i,
                                       std::to_string(content.size())));
        }
        ASSERT_TRUE(client.ProcessPhotoscene(sceneId));
    }
    const std::string name = "tamblin-" + sceneId;
    ASSERT_TRUE(waitUntil([&] { return !cluster->jobRecord(name).empty(); }));
    const std::string firstJob = test::slurmField(cluster->jobRecord(name), "JobId");
    process.kill();

    ASSERT_TRUE(process.start(options, &error)) << error;
    TamblinAPI client(clientConfig());
    ASSERT_TRUE(client.initFromAPI());
    ASSERT_TRUE(waitUntil([&] { return client.GetPhotoSceneWithFormat("3dp", sceneId, nullptr) != kSceneProcessing; }));
    EXPECT_EQ(client.GetPhotoSceneWithFormat("3dp", sceneId, nullptr), kSceneReady);
    EXPECT_EQ(client.GetPolygonCount(sceneId), 12);
    EXPECT_EQ(cluster->jobCount(name), 2);
    const std::string second = cluster->jobRecord(name);
    EXPECT_NE(test::slurmField(second, "JobId"), firstJob);
    EXPECT_EQ(test::slurmField(second, "JobState"), "COMPLETED") << second;
    // The first job did not go on beside it: cancelled, or ended before.
    const std::string first = test::slurmField(cluster->jobRecordById(firstJob), "JobState");
    EXPECT_TRUE(first == "CANCELLED" || first == "COMPLETED") << first;
    process.stop();
}

} // namespace
} // namespace tamblin::cloud
