// The photo-scene service killed with SIGKILL and started again on the same
// state folder: every scene is where it was, and nothing the service
// answered is lost.
#include "ServiceDatabase.h"
#include "ServicesProcess.h"
#include "cloud/MiscUtils.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"
#include "platform/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace tamblin::cloud {
namespace {

using services::ServiceDatabase;

constexpr const char* kToken = "durable-token";

TamblinAPI::Config clientOf(const test::ServicesProcess& process)
{
    TamblinAPI::Config config;
    config.baseUrl = process.apiBaseUrl();
    config.credentials = ClientCredentials::forClass(platform::Settings::shared(), true);
    config.tablet = true;
    return config;
}

// Photos of distinct content, their keys and shot names.
struct Photo {
    std::string content, key, shotName;
};

Photo photoOf(std::string content)
{
    Photo photo;
    photo.content = std::move(content);
    const std::string hash = photo_keys::photoHash(photo.content);
    photo.key = photo_keys::objectKey(hash, photo.content.size(), 640 * 480);
    photo.shotName = photo_keys::shotFileName(hash, photo.content.size(), 640 * 480);
    return photo;
}

Photo photo(int index) { return photoOf(std::string(3000 + static_cast<std::size_t>(index), static_cast<char>('a' + index))); }

// A photo the worker can read: a 1 x 1 PNG, told apart by bytes after its end.
Photo picture(int index)
{
    static const char kPng[] = "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00"
                               "\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x64"
                               "\xf8\xcf\x50\x0f\x00\x03\x86\x01\x80\x5a\x34\x7d\x6b\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
                               "\x42\x60\x82";
    return photoOf(std::string(kPng, sizeof kPng - 1) + std::to_string(index));
}

// A client of the service process: fetches credentials, uploads and
// registers photos, reads a scene's answer.
struct Client {
    explicit Client(const test::ServicesProcess& process) : api(clientOf(process)), storeHost(process.storeHost())
    {
        api.initFromAPI();
    }
    // Puts the photo and registers it; answers whether both were accepted.
    bool addPhoto(const std::string& sceneId, int index) { return add(sceneId, photo(index), index); }
    bool add(const std::string& sceneId, const Photo& shot, int index)
    {
        ObjectStoreTarget target;
        target.scheme = "http";
        target.host = storeHost;
        target.bucket = api.m_sBucket();
        target.keyId = api.m_sKeyID();
        target.secret = api.m_sSecret();
        ++puts;
        return putObjectContent(target, shot.key, shot.content)
            && api.AddShot(sceneId, shot.shotName, "0,0,0,1", 640, 480, index, std::to_string(shot.content.size()));
    }
    // The scene's "progressmsg" ("CREATED", "PROCESSING", "DONE", "ERROR"), or
    // the error the service answered.
    std::string sceneMessage(const std::string& sceneId)
    {
        std::string answer;
        api.SendApiMessage(&answer, true, false, "photoscene/" + sceneId);
        const auto message = MiscUtils::GetXMLToken(answer, "progressmsg");
        return message ? *message : MiscUtils::GetXMLToken(answer, "error").value_or("no answer");
    }
    bool waitFor(const std::string& sceneId, const std::string& message)
    {
        for (int i = 0; i < 200; ++i) {
            if (sceneMessage(sceneId) == message) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    TamblinAPI api;
    std::string storeHost;
    int puts = 0;
};

// The number of SHOT elements of a UTF-16 little-endian package.
int shotsIn(const std::string& package)
{
    const std::string shot("<\0S\0H\0O\0T\0", 10);
    int count = 0;
    for (std::size_t at = package.find(shot); at != std::string::npos; at = package.find(shot, at + 1)) {
        ++count;
    }
    return count;
}

class DurableScenes : public testing::Test {
protected:
    // Kills the service and starts it again with this processing time.
    testing::AssertionResult restart(const char* processingSeconds, const char* workers = "1")
    {
        process.kill();
        std::string error;
        if (!process.start({"--reconstruct", "cube", "--processing-seconds", processingSeconds, "--workers", workers}, &error)) {
            return testing::AssertionFailure() << error;
        }
        return testing::AssertionSuccess();
    }

    test::TempDir state;
    test::ServicesProcess process{TAMBLIN_SERVICES_PROGRAM, state.path()};
};

// One scene killed at each stage: after creation, mid-upload, processing,
// done before the download, and with its push not yet taken.
TEST_F(DurableScenes, SceneGoesOnFromEveryStageAfterSigkill)
{
    constexpr int kPhotos = 4;
    ASSERT_TRUE(restart("30"));
    std::string sceneId;
    {
        Client client(process);
        ASSERT_TRUE(client.api.CreatePhotoscene2("2026_12_13_19_00_00", 4, "", "device", kToken, "", "obj"));
        sceneId = client.api.photoSceneID();
    }
    ASSERT_TRUE(restart("30")); // killed after creation
    int puts = 0;
    {
        Client client(process);
        EXPECT_EQ(client.sceneMessage(sceneId), "CREATED");
        for (int index = 0; index < 2; ++index) {
            ASSERT_TRUE(client.addPhoto(sceneId, index));
        }
        puts += client.puts;
    }
    ASSERT_TRUE(restart("30")); // killed mid-upload: two photos in
    {
        Client client(process);
        // The upload goes on with the photos not yet sent; the two already
        // registered are registered again (as a resumed upload does) and
        // stay one shot each.
        for (int index = 2; index < kPhotos; ++index) {
            ASSERT_TRUE(client.addPhoto(sceneId, index));
        }
        puts += client.puts;
        for (int index = 0; index < 2; ++index) {
            const Photo shot = photo(index);
            EXPECT_TRUE(
                client.api.AddShot(sceneId, shot.shotName, "0,0,0,1", 640, 480, index, std::to_string(shot.content.size())));
        }
        ASSERT_TRUE(client.api.ProcessPhotoscene(sceneId));
        EXPECT_EQ(client.sceneMessage(sceneId), "PROCESSING");
    }
    ASSERT_TRUE(restart("0.2")); // killed while processing: processed again
    {
        Client client(process);
        ASSERT_TRUE(client.waitFor(sceneId, "DONE"));
    }
    ASSERT_TRUE(restart("0.2")); // killed when done, before the download and the push were taken
    Client client(process);
    EXPECT_EQ(client.api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr), kSceneReady);
    test::TempDir download;
    ASSERT_TRUE(client.api.WritePhotoSceneData(download.file("scene.3dp"), "3dp"));
    EXPECT_EQ(shotsIn(test::readFile(download.file("scene.3dp"))), kPhotos);
    EXPECT_EQ(puts, kPhotos);
    httplib::Client push("127.0.0.1", process.apiPort());
    const auto pushed = push.Get(std::string("/push/") + kToken + "?wait=0");
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->body, "[{\"projectID\":\"" + sceneId + "\",\"status\":\"done\"}]");
    // Taken once, it is not delivered again after another restart.
    ASSERT_TRUE(restart("0.2"));
    httplib::Client again("127.0.0.1", process.apiPort());
    const auto second = again.Get(std::string("/push/") + kToken + "?wait=0");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 204);
}

// A client creates scenes and registers photos as fast as it can while the
// service is killed at moments that fall anywhere in a request; every scene
// and shot it was answered for is in the database, and no scene identifier
// is given out twice.
TEST_F(DurableScenes, NothingAnsweredIsLostToSigkillAtAnyMoment)
{
    std::map<std::string, std::set<std::string>> answered; // scene -> registered photo objects
    std::set<std::string> identifiers;
    int given = 0;
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(restart("30"));
        std::atomic<bool> stop{false};
        std::atomic<int> givenThisRound{0};
        std::thread load([&] {
            Client client(process);
            while (!stop) {
                if (!client.api.CreatePhotoscene2("2026_12_13_19_" + std::to_string(round) + "_" + std::to_string(given), 4, "",
                                                  "device", kToken, "", "obj")) {
                    continue;
                }
                const std::string sceneId = client.api.photoSceneID();
                answered[sceneId];
                ++given;
                ++givenThisRound;
                identifiers.insert(sceneId);
                for (int index = 0; index < 3 && !stop; ++index) {
                    if (client.addPhoto(sceneId, index)) {
                        answered[sceneId].insert(photo(index).key.substr(std::string("IMAGES/").size()));
                    }
                }
            }
        });
        // Killed once requests flow, at a moment that differs from round to round.
        for (int wait = 0; wait < 500 && givenThisRound == 0; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(13 + 71 * round));
        process.kill();
        stop = true;
        load.join();
    }
    ASSERT_GE(given, 4);
    EXPECT_EQ(identifiers.size(), static_cast<std::size_t>(given));

    std::string error;
    const auto database = ServiceDatabase::open(state.file("services.sqlite"), &error);
    ASSERT_TRUE(database) << error;
    std::map<std::string, std::set<std::string>> stored;
    for (const ServiceDatabase::Scene& scene : database->scenes(&error)) {
        for (const ServiceDatabase::Shot& shot : scene.shots) {
            stored[scene.id].insert(shot.objectName);
        }
        stored[scene.id];
    }
    EXPECT_EQ(error, "");
    for (const auto& [sceneId, photos] : answered) {
        ASSERT_EQ(stored.count(sceneId), 1u) << sceneId;
        for (const std::string& object : photos) {
            EXPECT_EQ(stored[sceneId].count(object), 1u) << sceneId << " " << object;
        }
    }
}

// The peak resident memory of a process, from /proc, in kB (0 if unknown).
long peakMemoryKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Twenty scenes of five owners against two workers, killed while some are
// at work and the rest wait: started again, every scene is processed and
// every owner gets its model.
TEST_F(DurableScenes, QueuedAndRunningScenesAreProcessedAgainAfterSigkill)
{
    ASSERT_TRUE(restart("30", "2"));
    std::vector<std::string> scenes;
    int index = 0;
    for (int owner = 0; owner < 5; ++owner) {
        Client client(process);
        for (int i = 0; i < 4; ++i, ++index) {
            ASSERT_TRUE(client.api.CreatePhotoscene2("scene " + std::to_string(index), 4, "", "device " + std::to_string(owner),
                                                     kToken, "", "obj"));
            scenes.push_back(client.api.photoSceneID());
            ASSERT_TRUE(client.addPhoto(scenes.back(), index));
            ASSERT_TRUE(client.api.ProcessPhotoscene(scenes.back()));
        }
    }
    {
        Client client(process);
        EXPECT_EQ(client.api.GetPhotoSceneWithFormat("obj", scenes.front(), nullptr), kSceneProcessing);
        EXPECT_NE(client.api.currentProgress(), "0"); // at work
        EXPECT_EQ(client.api.GetPhotoSceneWithFormat("obj", scenes.back(), nullptr), kSceneProcessing);
        EXPECT_EQ(client.api.currentProgress(), "0"); // in the queue
    }
    ASSERT_TRUE(restart("0.1", "2"));
    Client client(process);
    for (std::size_t i = 0; i < scenes.size(); ++i) {
        ASSERT_TRUE(client.waitFor(scenes[i], "DONE")) << i;
        EXPECT_EQ(client.api.GetPhotoSceneWithFormat("3dp", scenes[i], nullptr), kSceneReady);
        test::TempDir download;
        ASSERT_TRUE(client.api.WritePhotoSceneData(download.file("scene.3dp"), "3dp"));
        EXPECT_EQ(shotsIn(test::readFile(download.file("scene.3dp"))), 1);
    }
    std::cout << "[ MEMORY   ] peak resident memory of the service with 20 scenes: " << peakMemoryKb(process.pid()) << " kB"
              << std::endl;
}

// Whether the process runs (a zombie waiting to be reaped has ended).
bool running(const std::string& pid)
{
    const std::string stat = test::readFile("/proc/" + pid + "/stat");
    const std::size_t state = stat.rfind(") ");
    return state != std::string::npos && stat.compare(state + 2, 1, "Z") != 0;
}

// The worker and its colmap are a process group of their own and outlive a
// killed service; started again, the service ends them before the scene's
// new run uses the same folder.
TEST_F(DurableScenes, WorkerLeftByAKilledServiceIsEndedBeforeTheSceneRunsAgain)
{
    test::TempDir tools;
    const std::string colmap = tools.file("colmap");
    const std::string started = tools.file("started"); // one process id a line
    test::writeFile(colmap, "#!/bin/sh\necho $$ >> '" + started + "'\nexec sleep 30\n");
    std::filesystem::permissions(colmap, std::filesystem::perms::owner_all);
    const std::vector<std::string> options
        = {"--reconstruct", "colmap", "--colmap", colmap, "--workers", "1", "--reconstruct-seconds", "60"};
    std::string error;
    ASSERT_TRUE(process.start(options, &error)) << error;
    std::string sceneId;
    {
        Client client(process);
        ASSERT_TRUE(client.api.CreatePhotoscene2("2026_12_13_23_00_00", 4, "", "device", kToken, "", "obj"));
        sceneId = client.api.photoSceneID();
        for (int index = 0; index < 3; ++index) {
            ASSERT_TRUE(client.add(sceneId, picture(index), index));
        }
        ASSERT_TRUE(client.api.ProcessPhotoscene(sceneId));
    }
    auto colmapRuns = [&] {
        std::vector<std::string> pids;
        std::istringstream lines(test::readFile(started));
        for (std::string pid; std::getline(lines, pid);) {
            pids.push_back(pid);
        }
        return pids;
    };
    for (int wait = 0; wait < 200 && colmapRuns().empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(colmapRuns().size(), 1u);
    const std::string leftover = colmapRuns().front();
    process.kill();
    EXPECT_TRUE(running(leftover)); // outlived the service

    ASSERT_TRUE(process.start(options, &error)) << error;
    for (int wait = 0; wait < 200 && colmapRuns().size() < 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(colmapRuns().size(), 2u); // the scene runs again
    EXPECT_FALSE(running(leftover));
    {
        Client client(process);
        EXPECT_EQ(client.sceneMessage(sceneId), "PROCESSING");
    }
    // Stopped as an operator does, the service ends its own worker too.
    process.stop();
    EXPECT_FALSE(running(colmapRuns().back()));
}

// A file of the version before the queue: its processing scenes join the
// queue in creation order, the others do not.
TEST(ServiceDatabase, OlderFileQueuesItsProcessingScenes)
{
    test::TempDir dir;
    test::writeFile(dir.file("make.py"), R"py(import sqlite3, sys
d = sqlite3.connect(sys.argv[1])
d.executescript("""
CREATE TABLE scenes (number INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, owner TEXT NOT NULL,
    device_token TEXT NOT NULL, state TEXT NOT NULL, face_count INTEGER NOT NULL DEFAULT 0,
    failure TEXT NOT NULL DEFAULT '', signature TEXT NOT NULL DEFAULT '');
INSERT INTO scenes (id, name, owner, device_token, state) VALUES
    ('PS1', 'a', 'o', '', 'processing'), ('PS2', 'b', 'o', '', 'ready'), ('PS3', 'c', 'o', '', 'processing');
PRAGMA user_version=2;
""")
)py");
    ASSERT_EQ(test::runShell("python3 '" + dir.file("make.py") + "' '" + dir.file("services.sqlite") + "'"), 0);
    std::string error;
    const auto database = ServiceDatabase::open(dir.file("services.sqlite"), &error);
    ASSERT_TRUE(database) << error;
    EXPECT_EQ(database->queue(), (std::vector<std::string>{"PS1", "PS3"}));
    // Ending a scene's processing takes it out of the queue in the same change.
    ServiceDatabase::Scene ended = database->scenes().front();
    ended.state = ServiceDatabase::State::Ready;
    ASSERT_TRUE(database->updateScene(ended, nullptr, &error)) << error;
    EXPECT_EQ(database->queue(), (std::vector<std::string>{"PS3"}));
}

TEST(ServiceDatabase, RefusesFilesItCannotTrust)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        const char* setup; // shell command run in the folder first
    };
    const Case cases[] = {
        {"not a database", "printf 'just some text, long enough to be read as a header by sqlite' > services.sqlite"},
        {"a later version",
         "python3 -c \"import sqlite3; sqlite3.connect('services.sqlite').execute('PRAGMA user_version=99')\""},
        {"a folder in its place", "mkdir services.sqlite"},
    };
    for (const Case& c : cases) {
        test::runShell("cd '" + dir.path() + "' && rm -rf services.sqlite* && " + c.setup);
        std::string error;
        EXPECT_FALSE(ServiceDatabase::open(dir.file("services.sqlite"), &error)) << c.name;
        EXPECT_NE(error, "") << c.name;
    }
}

} // namespace
} // namespace tamblin::cloud
