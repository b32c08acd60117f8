// The processing queue: scenes wait for one of the workers' places and take
// them in turn by owner; a waiting scene says so, with its place in line.
#include "FairQueue.h"
#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "ServiceDatabase.h"
#include "StandInServices.h"
#include "cloud/MiscUtils.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tamblin::cloud {
namespace {

using services::FairQueue;

TEST(FairQueue, TakesOwnersInTurnAndKnowsEveryPlace)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> pushed; // scene, owner
        std::vector<std::string> removed;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"one owner: first come first served", {{"a1", "a"}, {"a2", "a"}, {"a3", "a"}}, {}, {"a1", "a2", "a3"}},
        {"owners one after another",
         {{"a1", "a"}, {"a2", "a"}, {"a3", "a"}, {"b1", "b"}, {"c1", "c"}, {"c2", "c"}},
         {},
         {"a1", "b1", "c1", "a2", "c2", "a3"}},
        {"a scene pushed twice keeps its place", {{"a1", "a"}, {"b1", "b"}, {"a1", "a"}}, {}, {"a1", "b1"}},
        {"removed scenes are skipped, an owner left with none loses its turn",
         {{"a1", "a"}, {"a2", "a"}, {"b1", "b"}, {"c1", "c"}},
         {"a1", "b1", "nothere"},
         {"a2", "c1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FairQueue queue;
        for (const auto& [scene, owner] : c.pushed) {
            queue.push(scene, owner);
        }
        for (const std::string& scene : c.removed) {
            EXPECT_EQ(queue.remove(scene), scene != "nothere");
        }
        ASSERT_EQ(queue.size(), c.order.size());
        // Every scene's position is where it really comes out.
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(queue.position(c.order[i]), i + 1) << c.order[i];
        }
        for (const std::string& expected : c.order) {
            const auto taken = queue.pop();
            ASSERT_TRUE(taken);
            EXPECT_EQ(taken->sceneId, expected);
            EXPECT_EQ(queue.position(expected), 0u);
        }
        EXPECT_FALSE(queue.pop());
    }
}

// An owner joining while another's scenes are being taken waits at most one
// turn of each other owner.
TEST(FairQueue, LateOwnerWaitsOneTurn)
{
    FairQueue queue;
    for (const char* scene : {"a1", "a2", "a3", "a4"}) {
        queue.push(scene, "a");
    }
    EXPECT_EQ(queue.pop()->sceneId, "a1");
    queue.push("b1", "b");
    EXPECT_EQ(queue.position("b1"), 2u);
    EXPECT_EQ(queue.pop()->sceneId, "a2");
    EXPECT_EQ(queue.pop()->sceneId, "b1");
    EXPECT_EQ(queue.pop()->sceneId, "a3");
}

// A device of its own (an owner) talking to the in-process services.
struct Device {
    Device(test::StandInServices& standIn, const std::string& deviceId)
        : api(standIn.clientConfig()), id(deviceId), store(standIn.services().store())
    {
        api.initFromAPI();
    }
    // A scene with one photo, asked to be processed; its identifier.
    std::string submit(const std::string& name)
    {
        if (!api.CreatePhotoscene2(name, 4, "", id, "", "", "obj")) {
            return {};
        }
        const std::string sceneId = api.photoSceneID();
        const std::string content = "photo of " + name;
        const std::string hash = photo_keys::photoHash(content);
        // Straight into the store: the upload is not what is tried here.
        const bool added = store.put(photo_keys::objectKey(hash, content.size(), 640 * 480), content, "STANDARD")
            && api.AddShot(sceneId, photo_keys::shotFileName(hash, content.size(), 640 * 480), "0,0,0,1", 640, 480, 0,
                           std::to_string(content.size()));
        return added && api.ProcessPhotoscene(sceneId) ? sceneId : std::string();
    }
    std::string progressAnswer(const std::string& sceneId)
    {
        std::string answer;
        api.SendApiMessage(&answer, true, false, "photoscene/" + sceneId + "/progress");
        return answer;
    }
    // The scene's "progressmsg" (PROCESSING, DONE, ERROR).
    std::string state(const std::string& sceneId)
    {
        std::string answer;
        api.SendApiMessage(&answer, true, false, "photoscene/" + sceneId);
        return MiscUtils::GetXMLToken(answer, "progressmsg").value_or("no answer");
    }

    TamblinAPI api;
    std::string id;
    services::ObjectStore& store;
};

services::ReconstructSettings workers(int count)
{
    services::ReconstructSettings settings;
    settings.workers = count;
    return settings;
}

bool waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Five owners send four scenes each, one owner after another (the worst
// order for first come first served), against two workers.
TEST(ProcessingQueue, TwentyScenesOfFiveOwnersShareTwoWorkersInTurn)
{
    test::StandInServices standIn(false, workers(2));
    services::PhotoSceneService& scenes = standIn.services().photoScene();
    scenes.setProcessingTime(std::chrono::hours(24)); // nothing ends while they are sent
    const std::vector<std::string> owners = {"A", "B", "C", "D", "E"};
    std::vector<std::unique_ptr<Device>> devices;
    std::map<std::string, std::string> ownerOf; // scene -> owner
    std::map<std::string, std::vector<std::string>> sent; // owner -> scenes in order
    for (const std::string& owner : owners) {
        devices.push_back(std::make_unique<Device>(standIn, "device-" + owner));
        for (int i = 0; i < 4; ++i) {
            const std::string sceneId = devices.back()->submit("scene " + owner + std::to_string(i));
            ASSERT_NE(sceneId, "") << owner << i;
            ownerOf[sceneId] = owner;
            sent[owner].push_back(sceneId);
        }
    }
    // A's first two took the places; the rest go round robin: A, B, C, D, E,
    // then A's last, then the others' in turn.
    std::vector<std::string> expected = {sent["A"][0], sent["A"][1]};
    std::map<std::string, std::size_t> next = {{"A", 2}};
    while (expected.size() < 20) {
        for (const std::string& owner : owners) {
            if (next[owner] < 4) {
                expected.push_back(sent[owner][next[owner]++]);
            }
        }
    }
    Device& device = *devices.front();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string answer = device.progressAnswer(expected[i]);
        EXPECT_EQ(MiscUtils::GetXMLToken(answer, "progress").value_or(""), i < 2 ? "1" : "0") << i;
        if (i >= 2) {
            EXPECT_EQ(MiscUtils::GetXMLToken(answer, "progressmsg").value_or(""), "In queue");
            EXPECT_EQ(MiscUtils::GetXMLToken(answer, "position").value_or(""), std::to_string(i - 1));
        }
    }
    // The client reads a waiting scene as processing at "0".
    EXPECT_EQ(device.api.GetPhotoSceneWithFormat("obj", expected.back(), nullptr), kSceneProcessing);
    EXPECT_EQ(device.api.currentProgress(), "0");

    scenes.setProcessingTime(std::chrono::milliseconds(40));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& [sceneId, owner] : ownerOf) {
            if (device.state(sceneId) != "DONE") {
                return false;
            }
        }
        return true;
    }));
    const services::PhotoSceneService::QueueRecord record = scenes.queueRecord();
    EXPECT_EQ(record.started, expected);
    EXPECT_EQ(record.mostAtOnce, 2u);
    // Every owner gets its model.
    for (const std::string& sceneId : expected) {
        EXPECT_EQ(device.api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr), kSceneReady) << sceneId;
    }
}

TEST(ProcessingQueue, CancelsWaitingAndRunningScenes)
{
    test::StandInServices standIn(false, workers(1));
    services::PhotoSceneService& scenes = standIn.services().photoScene();
    scenes.setProcessingTime(std::chrono::hours(24));
    Device device(standIn, "device-cancel");
    const std::string running = device.submit("running");
    const std::string waiting = device.submit("waiting");
    const std::string last = device.submit("last");
    ASSERT_NE(last, "");
    EXPECT_EQ(MiscUtils::GetXMLToken(device.progressAnswer(last), "position").value_or(""), "2");

    ASSERT_TRUE(device.api.CancelPhotoscene(waiting));
    EXPECT_EQ(MiscUtils::GetXMLToken(device.progressAnswer(last), "position").value_or(""), "1");
    ASSERT_TRUE(device.api.CancelPhotoscene(running));
    // The place is free at once: the last scene is at work.
    EXPECT_EQ(MiscUtils::GetXMLToken(device.progressAnswer(last), "progress").value_or(""), "1");
    EXPECT_EQ(MiscUtils::GetXMLToken(device.progressAnswer(last), "position"), std::nullopt);

    standIn.finishProcessing();
    EXPECT_EQ(device.state(last), "DONE");
    EXPECT_EQ(device.state(running), "ERROR");
    EXPECT_EQ(device.state(waiting), "ERROR");
    EXPECT_EQ(scenes.queueRecord().started, (std::vector<std::string>{running, last}));
}

// Each scene at work has its own time limit: two workers that never finish
// are both ended after it, and the scene waiting gets a place when they end.
TEST(ProcessingQueue, EveryRunningSceneEndsAtItsTimeLimit)
{
    test::TempDir tools;
    const std::string worker = tools.file("worker");
    test::writeFile(worker, "#!/bin/sh\necho 'progress 5 started'\nexec sleep 30\n");
    std::filesystem::permissions(worker, std::filesystem::perms::owner_all);
    services::ReconstructSettings settings = workers(2);
    settings.method = services::ReconstructMethod::Colmap;
    settings.workerProgram = worker;
    settings.timeLimit = std::chrono::seconds(1);
    test::StandInServices standIn(false, settings);
    Device device(standIn, "device-limits");
    std::vector<std::string> sceneIds;
    for (const char* name : {"one", "two", "three"}) {
        sceneIds.push_back(device.submit(name));
        ASSERT_NE(sceneIds.back(), "");
    }
    EXPECT_EQ(MiscUtils::GetXMLToken(device.progressAnswer(sceneIds[2]), "position").value_or(""), "1");
    ASSERT_TRUE(waitUntil([&] { return device.state(sceneIds[2]) == "ERROR"; }));
    std::string error;
    const auto database = services::ServiceDatabase::open(standIn.services().config().stateFolder + "/services.sqlite", &error);
    ASSERT_TRUE(database) << error;
    for (const services::ServiceDatabase::Scene& scene : database->scenes()) {
        EXPECT_EQ(scene.state, services::ServiceDatabase::State::Failed) << scene.id;
        EXPECT_NE(scene.failure.find("timed out"), std::string::npos) << scene.failure;
    }
    const services::PhotoSceneService::QueueRecord record = standIn.services().photoScene().queueRecord();
    EXPECT_EQ(record.started, sceneIds);
    EXPECT_EQ(record.mostAtOnce, 2u);
}

} // namespace
} // namespace tamblin::cloud
