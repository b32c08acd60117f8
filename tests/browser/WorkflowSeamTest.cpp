// What the gallery hands the browser's workflow seam reaches the photo-scene
// service and the registry: a downloaded package becomes a project, the
// service hears which asset a project became, the viewer gets a scene's
// link, and the submission's sign-in gate asks the gallery.
#include "BrowserFixture.h"

#include "GalleryTestSupport.h"
#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "StandInServices.h"
#include "browser/GalleryScreensAdapter.h"
#include "browser/ThumbImageView.h"
#include "browser/WorkflowAdapter.h"
#include "gallery/kxMarketplace.h"
#include "platform/Alerts.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/qt/QtRunLoop.h"
#include "support/EventWait.h"
#include "support/HeldWallClock.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamblin::browser {
namespace {

namespace fs = std::filesystem;

// The program's settings point at the stand-in. The service client is made
// once per process from them, so every test here shares one stand-in.
test::StandInServices& sharedStandIn()
{
    static test::StandInServices standIn;
    return standIn;
}

platform::Settings standInSettings(test::StandInServices& standIn)
{
    platform::Settings settings = platform::Settings::shared();
    settings.set(platform::setting::kServiceBaseUrl, standIn.apiBaseUrl());
    settings.set(platform::setting::kObjectStoreHost, standIn.storeHost());
    settings.set(platform::setting::kReachabilityHost, "127.0.0.1");
    settings.set(platform::setting::kReachabilityPort, std::to_string(standIn.services().apiPort()));
    return settings;
}

class WorkflowSeam : public ::testing::Test {
protected:
    test::StandInServices& standIn = sharedStandIn();
    platform::Settings savedSettings = platform::Settings::shared();
    platform::QtRunLoop loop;
    platform::RecordingAlerts alerts;
    gallery::kxMarketplace marketplace;
    test::BrowserFixture fixture;
    std::unique_ptr<MainTamblinView> controller;

    void SetUp() override
    {
        platform::Settings::setShared(standInSettings(standIn));
        platform::RunLoop::setMain(&loop);
        platform::Alerts::setShared(&alerts);
        const QString gallery = QStringLiteral("127.0.0.1:%1").arg(standIn.services().galleryPort());
        marketplace.setDomain(gallery);
        marketplace.setPlasticDomain(gallery);
    }
    void TearDown() override
    {
        controller.reset();
        platform::Alerts::setShared(nullptr);
        platform::RunLoop::setMain(nullptr);
        platform::Settings::setShared(savedSettings);
    }

    // The browser with its workflow (and the gallery screens), launched.
    Workflow& launch(bool withGallery)
    {
        MainTamblinViewServices services;
        services.coreObj = &fixture.store;
        services.defaults = &fixture.defaults;
        services.flurry = &fixture.flurry;
        services.marketplace = &marketplace;
        controller = std::make_unique<MainTamblinView>("MainTamblinView", services);
        if (withGallery) {
            controller->setGalleryScreens(makeGalleryScreens(*controller));
        }
        controller->setWorkflow(makeWorkflow(*controller));
        controller->workflow()->LaunchApplication("START");
        EXPECT_TRUE(test::runUntil([&] { return controller->m_bLaunched; }));
        EXPECT_TRUE(alerts.shown().empty()) << alerts.shown().front().alert.message;
        return *controller->workflow();
    }

    std::vector<services::PhotoSceneService::Received> notifications()
    {
        std::vector<services::PhotoSceneService::Received> sent;
        for (const auto& request : standIn.services().photoScene().received()) {
            if (request.command.rfind("sendmynooknotifier/", 0) == 0) {
                sent.push_back(request);
            }
        }
        return sent;
    }
};

TEST_F(WorkflowSeam, GalleryHandOversReachTheServiceAndTheRegistry)
{
    test::HeldWallClock clock;
    Workflow& workflow = launch(false);
    const std::string sceneId = standIn.services().photoScene().addProcessedScene("garden");

    // The link the viewer mails: a processed scene has one, an unknown none.
    const std::string link = workflow.GetPhotosceneLinkForPID(sceneId);
    EXPECT_EQ(link.rfind("http://" + standIn.storeHost() + "/", 0), 0u) << link;
    EXPECT_NE(link.find("/RESULTS/" + sceneId + "/scene.3dp"), std::string::npos) << link;
    EXPECT_EQ(workflow.GetPhotosceneLinkForPID("PS404nosuch"), "");

    // The service hears which asset a project became; a sample has no scene
    // of its own to tell about.
    fixture.addProject("own", "downloaded", false);
    fixture.store.projectIDList().back() = sceneId;
    fixture.addProject("sample", "downloaded", true);
    const std::size_t earlier = notifications().size();
    workflow.SendMyNookNotifier("own", "A77");
    workflow.SendMyNookNotifier("sample", "A78");
    workflow.SendMyNookNotifier("nobody", "A79");
    auto sent = notifications();
    sent.erase(sent.begin(), sent.begin() + std::ptrdiff_t(earlier));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, "sendmynooknotifier/" + sceneId);
    const services::PhotoSceneService::Fields expected{{"assetID", "A77"}, {"sourceType", "mobile"}, {"status", "done"}};
    for (const auto& field : expected) {
        EXPECT_NE(std::find(sent[0].fields.begin(), sent[0].fields.end(), field), sent[0].fields.end()) << field.first;
    }

    // A downloaded package becomes a project with its mesh and a notice that
    // can be dismissed; bytes that are no package leave nothing behind.
    const std::string package = standIn.services().store().get("RESULTS/" + sceneId + "/scene.3dp").value();
    const std::size_t before = fixture.store.projectList().size();
    workflow.marketplaceDidDownloadFile(package);
    ASSERT_EQ(fixture.store.projectList().size(), before + 1);
    const std::string imported = fixture.store.projectList().back();
    EXPECT_EQ(fixture.store.projectIDList().back(), sceneId);
    bool mesh = false;
    for (const auto& entry : fs::directory_iterator(platform::paths::join(platform::paths::documents(), imported))) {
        mesh = mesh || entry.path().extension() == ".obj";
    }
    EXPECT_TRUE(mesh);
    ASSERT_FALSE(alerts.shown().empty());
    EXPECT_EQ(alerts.shown().back().alert.message, "File added to Captures Tab");
    EXPECT_EQ(alerts.shown().back().alert.buttons, std::vector<std::string>{"OK"});

    clock.advance(); // project names are by the second
    workflow.marketplaceDidDownloadFile("<html>not a package</html>");
    EXPECT_EQ(fixture.store.projectList().size(), before + 1);
    EXPECT_EQ(alerts.shown().back().alert.title, "Connection failed");
    std::size_t folders = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(platform::paths::documents())) {
        ++folders;
    }
    EXPECT_EQ(folders, fixture.store.projectList().size());
}

TEST_F(WorkflowSeam, SubmissionGateAsksTheGalleryWhoIsSignedIn)
{
    launch(true);
    fixture.addProject("capture", "to_create", false);
    controller->UpdateProjectList();
    controller->ProjectClicked(1);
    ThumbImageView* thumb = nullptr;
    for (ThumbImageView* view : controller->thumbnails()) {
        thumb = view->projectName == "capture" ? view : thumb;
    }
    ASSERT_NE(thumb, nullptr);

    // A session the gallery no longer knows is no sign-in.
    const std::size_t notified = notifications().size();
    marketplace.setSessionID("Mexpired");
    controller->thumbImageViewWasTapped(*thumb);
    ASSERT_TRUE(test::runUntil([&] {
        for (const auto& shown : alerts.shown()) {
            if (shown.alert.message == "You must Sign In to submit capture") {
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(fixture.store.projectStatusList().back(), "to_create");
    EXPECT_EQ(notifications().size(), notified);
}

// A stored session the gallery refuses (401) locks nobody out: the sign-in
// screen comes up and the session is forgotten, so the next start does not
// try it again.
TEST_F(WorkflowSeam, StaleStoredSessionPresentsTheSignInAndIsForgotten)
{
    launch(true);
    fixture.defaults.setString("sessionID", "Mstale");
    auto* gallery = dynamic_cast<GalleryScreensAdapter*>(controller->galleryScreens());
    ASSERT_NE(gallery, nullptr);

    controller->SignInClicked();
    ASSERT_TRUE(test::runUntil([&] { return gallery->signInScreen() != nullptr; }));
    EXPECT_FALSE(fixture.defaults.string("sessionID").has_value());
    EXPECT_TRUE(marketplace.sessionID().isEmpty());
    EXPECT_EQ(controller->outlets().signInButton->text(), "Sign In");
}

} // namespace
} // namespace tamblin::browser
