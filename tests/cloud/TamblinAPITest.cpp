#include "cloud/TamblinAPI.h"

#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "PushRelay.h"
#include "StandInServices.h"
#include "cloud/ObjectStoreUpload.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <thread>

namespace tamblin::cloud {
namespace {

// A service that answers fixed texts per command, for the answers the
// stand-in never gives.
class CannedService {
public:
    CannedService()
    {
        // GET and POST on any command under the API path reach this one handler. It takes the
        // command from the first capture group, counts the call and answers with the stored text.
        // An unset command answers an empty body, because operator[] inserts an empty string.
        auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            const std::string command = request.matches[1];
            std::lock_guard lock(m_mutex);
            ++m_calls[command];
            response.set_content(m_answers[command], "text/xml");
        };
        m_server.Get("/API/2.0/([^?]*)", answer);
        m_server.Post("/API/2.0/([^?]*)", answer);
        // The system picks a free loopback port, and config() later writes that port into the base
        // URL.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // listen_after_bind runs on another thread, so the constructor spins until the server is
        // running; a request made right after construction then finds it listening.
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    ~CannedService()
    {
        // stop() makes listen_after_bind return; without it, the join below would block.
        m_server.stop();
        m_thread.join();
    }
    void answer(const std::string& command, const std::string& text)
    {
        std::lock_guard lock(m_mutex);
        m_answers[command] = text;
    }
    int calls(const std::string& command)
    {
        std::lock_guard lock(m_mutex);
        // A command never called reads as zero, and operator[] records it with that count.
        return m_calls[command];
    }
    TamblinAPI::Config config() const
    {
        TamblinAPI::Config config;
        config.baseUrl = "http://127.0.0.1:" + std::to_string(m_port) + "/API/2.0/";
        // These credentials match the client identifier that the decrypt test scrambles with, so a
        // client built from this config can unscramble such values.
        config.credentials = {"TmbTabletClient0000000000A1", "TmbTabletSecret000000000000"};
        return config;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Guards both maps. Handlers run on server threads while the test sets answers and reads
    // counts from its own thread.
    std::mutex m_mutex;
    std::map<std::string, std::string> m_answers;
    std::map<std::string, int> m_calls;
};

TEST(TamblinAPI, CredentialsAreFetchedOnceAndUnscrambled)
{
    test::StandInServices standIn;
    TamblinAPI api(standIn.clientConfig());
    // The first call fetches the bucket and keys, and the checks below compare them, unscrambled,
    // with what the store holds.
    EXPECT_TRUE(api.initFromAPI());
    EXPECT_EQ(api.m_sBucket(), standIn.services().store().bucket());
    EXPECT_EQ(api.m_sKeyID(), standIn.services().store().keys().keyId);
    EXPECT_EQ(api.m_sSecret(), standIn.services().store().keys().secret);
    // A second call returns false; the test reads this as the credentials not being fetched again.
    EXPECT_FALSE(api.initFromAPI());
}

TEST(TamblinAPI, SharedClientIsMadeWithoutAskingTheService)
{
    CannedService service;
    const platform::Settings saved = platform::Settings::shared();
    platform::Settings pointed = saved;
    // sharedTamblinObj takes its base URL from the shared settings, so they are pointed at the
    // canned service before the client is asked for.
    pointed.set(platform::setting::kServiceBaseUrl, service.config().baseUrl);
    platform::Settings::setShared(pointed);

    TamblinAPI& api = TamblinAPI::sharedTamblinObj();
    // Getting the shared client sends no credentials request, and the bucket stays empty until
    // initFromAPI is called explicitly.
    EXPECT_EQ(service.calls("service/credentials"), 0);
    EXPECT_EQ(api.baseURLName(), service.config().baseUrl);
    EXPECT_EQ(api.m_sBucket(), "");
    service.answer("service/credentials", "<bucket>b</bucket>");
    EXPECT_TRUE(api.initFromAPI());
    EXPECT_EQ(service.calls("service/credentials"), 1);
    EXPECT_EQ(api.m_sBucket(), "b");
    // EXPECT failures do not leave the test, so this restore runs even when a check above fails.
    platform::Settings::setShared(saved);
}

TEST(TamblinAPI, DecryptUndoesTheScramblingAndNeedsWholeBase64Groups)
{
    // CannedService() is destroyed at the end of this statement. Only its config is kept, because
    // decrypt needs the client identifier that keys the scrambling but no server.
    TamblinAPI api(CannedService().config());
    const std::string clientId = "TmbTabletClient0000000000A1";
    for (const std::string& value : {std::string("key"), std::string("a/much+longer/secret+than+the+client+identifier")}) {
        EXPECT_EQ(api.decrypt(services::PhotoSceneService::scramble(value, clientId)), value);
    }
    const std::string scrambled = services::PhotoSceneService::scramble("abcdef", clientId);
    // Dropping the last character leaves an incomplete base64 group, and decrypt gives an empty
    // string rather than partial text.
    EXPECT_EQ(api.decrypt(scrambled.substr(0, scrambled.size() - 1)), "");

    CannedService service;
    // The keyID "abc" has three characters, not a whole base64 group, so the fetched key id comes
    // out empty while the scrambled secret decodes to "abcdef".
    service.answer("service/credentials", "<bucket>b</bucket><keyID>abc</keyID><secret>" + scrambled + "</secret>");
    TamblinAPI fetching(service.config());
    fetching.initFromAPI();
    EXPECT_EQ(fetching.m_sKeyID(), "");
    EXPECT_EQ(fetching.m_sSecret(), "abcdef");
}

TEST(TamblinAPI, AddShotNeedsTheServiceToConfirmNameMessageAndSize)
{
    struct Case {
        const char* name;
        std::string answer;
        bool accepted;
    };
    const std::string name = "local://hash-10-20";
    const Case cases[] = {
        {"confirmed", "<fileid>hash-10-20</fileid><msg>already on server</msg><filesize>10</filesize>", true},
        {"other message", "<fileid>hash-10-20</fileid><msg>uploaded</msg><filesize>10</filesize>", false},
        {"other file", "<fileid>hash-11-20</fileid><msg>already on server</msg><filesize>10</filesize>", false},
        {"other size", "<fileid>hash-10-20</fileid><msg>already on server</msg><filesize>11</filesize>", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        CannedService service;
        service.answer("file", c.answer);
        TamblinAPI api(service.config());
        EXPECT_EQ(api.AddShot("scene", name, "0.1,0.2,0.3,0.9", 640, 480, 0, "10"), c.accepted) << c.name;
    }
    CannedService service;
    TamblinAPI api(service.config());
    // An empty scene id is refused before any request is made: the canned service counts no call
    // to file.
    EXPECT_FALSE(api.AddShot("", name, "", 1, 1, 0, "10"));
    EXPECT_EQ(service.calls("file"), 0);
}

TEST(TamblinAPI, StateQueryCodes)
{
    struct Case {
        const char* name;
        std::string state;
        int expected;
        int progressCalls;
        std::string location;
    };
    // A non-empty scenelink means ready and becomes the file location. A progressmsg of ERROR
    // means failed. Code 22 alone brings one progress request, whose value becomes
    // currentProgress. Anything else, even unparseable text, reads as processing.
    const Case cases[] = {
        {"ready", "<scenelink>http://store/b/RESULTS/x/scene.3dp</scenelink>", kSceneReady, 0,
         "http://store/b/RESULTS/x/scene.3dp"},
        {"error", "<scenelink></scenelink><progressmsg>ERROR</progressmsg>", kSceneFailed, 0, ""},
        {"processing with progress", "<scenelink></scenelink><code>22</code><progressmsg>P</progressmsg>", kSceneProcessing, 1,
         ""},
        {"processing, other code", "<code>21</code>", kSceneProcessing, 0, ""},
        {"no values", "garbage", kSceneProcessing, 0, ""},
    };
    for (const Case& c : cases) {
        CannedService service;
        service.answer("photoscene/ID", c.state);
        service.answer("photoscene/ID/progress", "<progress>42</progress>");
        TamblinAPI api(service.config());
        std::string whole;
        EXPECT_EQ(api.GetPhotoSceneWithFormat("3dp", "ID", &whole), c.expected) << c.name;
        // The whole state answer comes back through the out pointer unchanged in every case.
        EXPECT_EQ(whole, c.state) << c.name;
        EXPECT_EQ(service.calls("photoscene/ID/progress"), c.progressCalls) << c.name;
        EXPECT_EQ(api.currentProgress(), c.progressCalls > 0 ? "42" : "") << c.name;
        EXPECT_EQ(api.photosceneFileLocation(), c.location) << c.name;
    }
    TamblinAPI api(CannedService().config());
    // The canned service is gone before the call, so a request would find no server. Getting
    // Failed rather than Unreachable shows an empty id is turned down before any request.
    EXPECT_EQ(api.GetPhotoSceneWithFormat("3dp", "", nullptr), kSceneFailed);
}

TEST(TamblinAPI, UnreachableServiceAndHttpFailures)
{
    // The config outlives its service, so every request below goes to a closed port.
    TamblinAPI::Config closed = CannedService().config(); // its port closes with it
    TamblinAPI api(closed);
    EXPECT_EQ(api.SendApiMessage(nullptr, true, false, "user"), kServiceUnreachable);
    EXPECT_EQ(api.GetPhotoSceneWithFormat("3dp", "ID", nullptr), kSceneUnreachable);
    // An empty command gives Failed rather than Unreachable, so it is rejected before any
    // connection is tried.
    EXPECT_EQ(api.SendApiMessage(nullptr, true, false, ""), kServiceFailed);

    // Answers that complete at the transport level but carry nothing usable.
    struct Fault {
        const char* name;
        std::function<void(services::Faults&)> set;
    };
    const Fault faults[] = {
        {"HTTP 500", [](services::Faults& f) { f.httpErrorStatus = 500; }},
        {"malformed answer", [](services::Faults& f) { f.malformedAnswers = true; }},
    };
    for (const Fault& fault : faults) {
        test::StandInServices standIn;
        fault.set(standIn.services().faults());
        TamblinAPI failing(standIn.clientConfig());
        // An HTTP 500 or an unparseable body still reads as processing for the state query. It
        // also gives zero polygons, empty file info and an unaccepted shot.
        EXPECT_EQ(failing.GetPhotoSceneWithFormat("3dp", "ID", nullptr), kSceneProcessing) << fault.name;
        EXPECT_EQ(failing.GetPolygonCount("ID"), 0) << fault.name;
        EXPECT_EQ(failing.GetFileInfoUsingAPI("hash-1-1", "image"), "") << fault.name;
        // Creation leaves no identifier behind.
        failing.setPhotoSceneID("previous");
        failing.CreatePhotoscene2("p", 4, "", "d", "t", "", "obj");
        EXPECT_EQ(failing.photoSceneID(), "") << fault.name;
        EXPECT_FALSE(failing.AddShot("ID", "local://h-1-1", "", 1, 1, 0, "1")) << fault.name;
    }

    // A slow service is only slow.
    test::StandInServices slow;
    // A 300 ms delay on every answer does not make creation fail.
    slow.services().faults().slowMilliseconds = 300;
    TamblinAPI patient(slow.clientConfig());
    EXPECT_TRUE(patient.CreatePhotoscene2("p", 4, "", "d", "t", "", "obj"));
}

TEST(TamblinAPI, AnswersLargerThanTheLimitFailTheirRequestAndLeaveNothing)
{
    struct Case {
        const char* name;
        std::int64_t streamed; // bytes the service sends without announcing them (0: its usual answer)
        std::size_t limit;
    };
    const Case cases[] = {
        {"grows past the limit", 4 << 20, 64 << 10},
        {"announced past the limit", 0, 16},
    };
    for (const Case& c : cases) {
        test::StandInServices standIn;
        standIn.services().faults().oversizedAnswerBytes = c.streamed;
        TamblinAPI::Config config = standIn.clientConfig();
        config.maxAnswerBytes = c.limit;
        TamblinAPI api(config);
        std::string answer = "earlier";
        EXPECT_EQ(api.SendApiMessage(&answer, true, false, "service/credentials"), kServiceFailed) << c.name;
        // A refused answer writes nothing into the out string, so it keeps its earlier contents.
        EXPECT_EQ(answer, "earlier") << c.name;
        // For the state query, an oversized answer reads as processing, like other unusable
        // answers.
        EXPECT_EQ(api.GetPhotoSceneWithFormat("3dp", "ID", &answer), kSceneProcessing) << c.name;
        EXPECT_EQ(answer, "earlier") << c.name;
    }
    // Usual answers are far below the default limit.
    test::StandInServices standIn;
    TamblinAPI api(standIn.clientConfig());
    EXPECT_TRUE(api.initFromAPI());
    EXPECT_EQ(api.m_sBucket(), standIn.services().store().bucket());
}

// A download that fails leaves no partial file, and an earlier copy of the
// file stays as it was until a download completes.
TEST(TamblinAPI, StalledDownloadIsAbortedAndClearsTheSceneId)
{
    test::StandInServices standIn;
    ASSERT_TRUE(standIn.services().store().put("RESULTS/x/scene.3dp", std::string(100000, 'x'), "STANDARD"));
    standIn.services().faults().stallDownloads = true;
    TamblinAPI::Config config = standIn.clientConfig();
    // With a 1.5 s threshold, the stalled transfer is given up after that long without new bytes,
    // which keeps the test short.
    config.stallThreshold = std::chrono::milliseconds(1500);
    TamblinAPI api(config);
    api.setPhotoSceneID("PS1");
    test::TempDir dir;
    const std::string url = "http://" + standIn.storeHost() + "/" + standIn.services().store().bucket() + "/RESULTS/x/scene.3dp";
    // A failed download also clears the scene id, as the next check shows.
    EXPECT_FALSE(api.WritePhotoSceneData(url, dir.file("fresh.3dp"), "3dp"));
    EXPECT_EQ(api.photoSceneID(), "");
    test::writeFile(dir.file("scene.3dp"), "earlier copy");
    EXPECT_FALSE(api.WritePhotoSceneData(url, dir.file("scene.3dp"), "3dp"));
    EXPECT_EQ(test::readFile(dir.file("scene.3dp")), "earlier copy");
    // Only the earlier copy is left in the folder: neither failed download left a partial or side
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

    standIn.services().faults().stallDownloads = false;
    // The failures cleared the id, so it is set again here to show that a successful download
    // leaves it in place.
    api.setPhotoSceneID("PS1");
    EXPECT_TRUE(api.WritePhotoSceneData(url, dir.file("scene.3dp"), "3dp"));
    EXPECT_EQ(test::readFile(dir.file("scene.3dp")), std::string(100000, 'x'));
    EXPECT_EQ(api.photoSceneID(), "PS1");
}

// Create, upload, register, process, poll, download: the whole road of a
// capture through the real HTTP stack.
TEST(TamblinAPI, SceneTravelsFromCreationToDownloadedPackage)
{
    test::StandInServices standIn;
    TamblinAPI api(standIn.clientConfig());
    ASSERT_TRUE(api.initFromAPI());
    ASSERT_TRUE(api.CreatePhotoscene2("2013_03_07_09_05_03", 4, "", "device", "token-1", "", "obj"));
    const std::string sceneId = api.photoSceneID();
    ASSERT_FALSE(sceneId.empty());

    test::TempDir dir;
    ObjectStoreTarget target = standIn.storeTarget();
    // Uploads use the bucket and keys the client fetched and unscrambled, so a successful put
    // shows those values work against the store.
    target.bucket = api.m_sBucket();
    target.keyId = api.m_sKeyID();
    target.secret = api.m_sSecret();
    for (int index = 0; index < 3; ++index) {
        // Three photos of 5000, 5001 and 5002 bytes, each a single repeated letter, so each one
        // has its own hash.
        const std::string photo = std::string(5000 + static_cast<std::size_t>(index), static_cast<char>('a' + index));
        const std::string path = dir.file("image_0" + std::to_string(index) + "_x.jpg");
        test::writeFile(path, photo);
        const std::string hash = photo_keys::photoHash(photo);
        std::string error;
        // The third number in the key is 640 * 480 = 307200, which matches the file id asked about
        // below.
        ASSERT_TRUE(putObject(target, photo_keys::objectKey(hash, photo.size(), 640 * 480), path, &error)) << error;
        EXPECT_EQ(standIn.services().store().storageClass(photo_keys::objectKey(hash, photo.size(), 640 * 480)),
                  "REDUCED_REDUNDANCY");
        EXPECT_TRUE(api.AddShot(sceneId, photo_keys::shotFileName(hash, photo.size(), 640 * 480), "0,0,0,1", 640, 480, index,
                                std::to_string(photo.size())));
        EXPECT_FALSE(api.GetFileInfoUsingAPI(hash + "-" + std::to_string(photo.size()) + "-307200", "image").empty());
    }
    ASSERT_TRUE(api.ProcessPhotoscene(sceneId));
    EXPECT_EQ(api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr), kSceneProcessing);

    standIn.finishProcessing();
    ASSERT_EQ(api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr), kSceneReady);
    EXPECT_EQ(api.GetPolygonCount(sceneId), 12);
    // Unlike the stalled-download test, no URL is passed here; the download relies on the client's
    // state after the ready answer above.
    ASSERT_TRUE(api.WritePhotoSceneData(dir.file("scene.3dp"), "3dp"));
    const std::string package = test::readFile(dir.file("scene.3dp"));
    ASSERT_GT(package.size(), 12u);
    EXPECT_EQ(package.substr(0, 12), std::string("<\0?\0x\0m\0l\0 \0", 12)); // UTF-16 little-endian
    // Finishing the scene queued a done notice for the device token given at creation. With a zero
    // wait, the notice has to be there already.
    EXPECT_EQ(standIn.services().push().take("token-1", std::chrono::milliseconds(0)),
              "[{\"projectID\":\"" + sceneId + "\",\"status\":\"done\"}]");
}

} // namespace
} // namespace tamblin::cloud
