// The push delivery against the stand-in relay: what the photo-scene
// service queues for this device reaches the delegate (both alerts, the
// statuses saved), only from a relay the program trusts, and polling goes
// on while the relay is away.
#include "PushRelay.h"
#include "AppFixture.h"
#include "Services.h"
#include "StandInServices.h"

#include "app/desktop/PushRelayClient.h"
#include "platform/Settings.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tamblin::test {
namespace {

constexpr const char* kToken = "0a1b2c3d4e5f6a7b";
const app::PushRelayClient::Timing kQuick{1, 200};

// A started program with two projects being processed on the service.
struct PushedApp {
    PushedApp()
    {
        delegate->applicationDidFinishLaunchingWithOptions();
        for (const char* id : {"scene-a", "scene-b"}) {
            fixture.store->projectList().push_back(std::string("project-") + id);
            fixture.store->projectIDList().push_back(id);
            fixture.store->projectStatusList().push_back("processing");
        }
    }

    std::unique_ptr<app::PushRelayClient> client(const std::string& relayUrl, const std::string& caFile)
    {
        auto made = std::make_unique<app::PushRelayClient>(
            QString::fromStdString(relayUrl), QString::fromStdString(caFile),
            [this](const std::string& text) { app::receiveRemoteNotificationText(*delegate, text); }, kQuick);
        made->start(kToken);
        return made;
    }

    std::string status(const std::string& id) const
    {
        const auto& ids = fixture.store->projectIDList();
        const auto at = std::find(ids.begin(), ids.end(), id) - ids.begin();
        return fixture.store->projectStatusList().at(static_cast<std::size_t>(at));
    }

    std::vector<std::string> alertTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& shown : fixture.alerts.shown()) {
            titles.push_back(shown.alert.title);
        }
        return titles;
    }

    AppFixture fixture;
    std::unique_ptr<app::Tamblin_IPadAppDelegate> delegate = fixture.makeDelegate();
};

std::string relayUrl(int port, const char* scheme = "http", const char* host = "127.0.0.1")
{
    return std::string(scheme) + "://" + host + ":" + std::to_string(port) + "/";
}

TEST(PushRelayClient, PayloadsFromATrustedRelayReachTheDelegateWithBothAlerts)
{
    StandInServices stand(true);
    services::PushRelay& relay = stand.services().push();
    PushedApp app;
    const std::string url = relayUrl(stand.services().apiTlsPort(), "https", "localhost");

    // Not trusting the relay's certificate, the program hears nothing and
    // the relay keeps the payload for a later poll.
    relay.send(kToken, "scene-a", "ERROR");
    {
        auto untrusting = app.client(url, "");
        ASSERT_TRUE(runUntil([&] { return untrusting->finishedPolls() >= 2; }));
        EXPECT_TRUE(app.alertTitles().empty());
        EXPECT_EQ(app.status("scene-a"), "processing");
    }

    auto client = app.client(url, stand.certificateFile());
    ASSERT_TRUE(runUntil([&] { return app.alertTitles().size() == 1; })) << "the queued payload never arrived";
    EXPECT_EQ(app.status("scene-a"), "error");
    EXPECT_EQ(app.alertTitles(), std::vector<std::string>{"Project Failed"});

    // Later payloads arrive on the next polls; one for another device or an
    // unknown scene changes nothing.
    relay.send("ffff0000", "scene-b", "ERROR");
    relay.send(kToken, "scene-unknown", "done");
    relay.send(kToken, "scene-b", "done");
    ASSERT_TRUE(runUntil([&] { return app.alertTitles().size() >= 2; }));
    // Whatever was still queued comes with the poll after.
    const int polls = client->finishedPolls();
    ASSERT_TRUE(runUntil([&] { return client->finishedPolls() > polls; }));
    EXPECT_EQ(app.alertTitles(), (std::vector<std::string>{"Project Failed", "Project Notification"}));
    EXPECT_EQ(app.status("scene-b"), "to_download");
    const auto& shown = app.fixture.alerts.shown();
    EXPECT_EQ(shown[1].alert.message, "One of your projects is finished and can be downloaded.");
    EXPECT_EQ(shown[1].alert.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(shown[1].alert.tag, 1);

    // Saved: a new start sees both statuses.
    client.reset();
    app.fixture.reloadStore();
    EXPECT_EQ(app.status("scene-a"), "error");
    EXPECT_EQ(app.status("scene-b"), "to_download");
}

TEST(PushRelayClient, PollingGoesOnWhileTheRelayIsAway)
{
    TempDir state;
    services::ServicesConfig config;
    config.stateFolder = state.path();
    config.galleryPort = -1;
    // A port where the relay will be, closed for now.
    int port = -1;
    {
        services::Services probe;
        ASSERT_TRUE(probe.start(config));
        port = probe.apiPort();
    }

    PushedApp app;
    auto client = app.client(relayUrl(port), "");
    ASSERT_TRUE(runUntil([&] { return client->finishedPolls() >= 2; })) << "no poll failed";

    config.apiPort = port;
    services::Services relay;
    ASSERT_TRUE(relay.start(config)) << "port " << port << " taken meanwhile";
    relay.push().send(kToken, "scene-b", "done");
    EXPECT_TRUE(runUntil([&] { return app.alertTitles().size() == 1; })) << "polling stopped after the failures";
    EXPECT_EQ(app.status("scene-b"), "to_download");
    // Hung up before the relay stops, which would otherwise wait out the
    // open poll.
    client.reset();
}

TEST(PushRelayClient, StartedForTheDelegateFromTheSettingsRelayAndAuthority)
{
    StandInServices stand(true);
    PushedApp app;
    const platform::Settings saved = platform::Settings::shared();
    platform::Settings settings = saved;
    settings.set(platform::setting::kPushRelayUrl, relayUrl(stand.services().apiTlsPort(), "https", "localhost"));
    settings.set(platform::setting::kTlsCaFile, stand.certificateFile());
    platform::Settings::setShared(settings);
    const std::string token = app::formatDeviceToken(app::deviceTokenDescription(app::PushRelayClient::deviceToken()));
    stand.services().push().send(token, "scene-b", "done");

    auto client = app::startPushRelayClient(*app.delegate);
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(runUntil([&] { return app.alertTitles().size() == 1; })) << "the payload for this device never arrived";
    EXPECT_EQ(app.status("scene-b"), "to_download");
    client.reset();
    platform::Settings::setShared(saved);
}

TEST(PushRelayClient, DeviceTokenIsMadeOnceAndKeptPrivate)
{
    AppFixture fixture;
    std::string error;
    const std::vector<std::uint8_t> token = app::PushRelayClient::deviceToken(&error);
    ASSERT_EQ(token.size(), 32u) << error;
    EXPECT_EQ(app::PushRelayClient::deviceToken(), token) << "a second start keeps the token";
    struct stat info { };
    ASSERT_EQ(stat(fixture.home.file("push-token").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
} // namespace tamblin::test
