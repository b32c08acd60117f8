// A member signs in, saves one of their scenes from the viewer to the
// community and publishes it, finds it in the community tab's latest list
// and downloads it as a new project.
#include "Engine/view/OglViewController.h"
#include "gallery/CaptureInfoViewController.h"
#include "gallery/GalleryCommunity.h"
#include "gallery/GalleryProjectFiles.h"
#include "gallery/ViewerGalleryDelegate.h"
#include "gallery/kxDownloadManager.h"
#include "gallery/kxMarketplace.h"

#include "GalleryTestSupport.h"
#include "StandInServices.h"
#include "cloud/package/ScenePackageReader.h"
#include "platform/Alerts.h"
#include "platform/Mail.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "storage/MarketplaceAssetId.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

namespace tamblin::gallery {
namespace {

namespace fs = std::filesystem;

// The browser's part: a downloaded package becomes a project of its own.
class Importer : public GalleryCommunityDelegate {
public:
    // Holds the service set and the registry by reference, so both must outlive the importer; the
    // documents folder path is kept as its own string.
    Importer(test::StandInServices& standIn, storage::CoreObj& registry, std::string documents)
        : m_standIn(standIn), m_registry(registry), m_documents(std::move(documents))
    {
    }
    // Name of the project folder whose package was read successfully; it stays empty when saving
    // or reading fails, and the end of the test prints the last alert in that case.
    std::string imported;
    // The member signs in before the community is used, so any request from the community to sign
    // in fails the test.
    void communitySignIn(GalleryCommunity&) override { ADD_FAILURE() << "asked to sign in"; }
    // Writes the downloaded bytes into a new project folder and registers that folder the way a
    // fresh download is registered. It then reads the package with a scene reader built on the
    // test services, and records the folder name only if the read succeeds.
    void communityImportDownloadedFile(GalleryCommunity&, const QByteArray& bytes) override
    {
        // A fixed folder name, distinct from the published project's folder, so the import is a
        // separate project; a second call would find the folder already there.
        const std::string name = "2026_12_12_11_00_00";
        // create_directories returns false when the folder already exists, so the assertion also
        // catches a name that clashes.
        ASSERT_TRUE(fs::create_directories(m_documents + "/" + name));
        ASSERT_TRUE(kxDownloadManager::saveData(bytes, QString::fromStdString(m_documents + "/" + name), "scene.3dp", true));
        // The three registry lists are parallel and are pushed together so their last entries
        // describe the same project. The test later checks that the reader replaced the "-2"
        // placeholder ID.
        m_registry.projectList().push_back(name);
        m_registry.projectIDList().push_back("-2");
        m_registry.projectStatusList().push_back("downloaded");
        cloud::TamblinAPI api(m_standIn.clientConfig());
        cloud::ScenePackageReader reader({api, m_registry, m_documents, m_standIn.storeHost()});
        if (reader.Read3dpGetObj(name, "scene.3dp", nullptr, false)) {
            imported = name;
        }
    }

private:
    test::StandInServices& m_standIn;
    storage::CoreObj& m_registry;
    std::string m_documents;
};

// Signs in, saves an own capture from the viewer with sharing on, fills in the capture form and
// uploads it, then finds the capture in the latest list and downloads it again.
TEST(PublishJourney, FromTheViewerToTheCommunityAndBack)
{
    test::StandInServices standIn;
    test::TempDir home;
    // Points the home environment variable at the temporary folder so the code under test keeps
    // its files there; it is unset at the end.
    setenv("TAMBLIN_HOME", home.path().c_str(), 1);
    platform::RecordingAlerts alerts;
    // Alerts are recorded rather than shown, so later checks can read their titles and messages in
    // the order they appeared.
    platform::Alerts::setShared(&alerts);
    platform::UserDefaults defaults(home.file("defaults.json"));
    storage::CoreObj registry(defaults, nullptr);
    const std::string documents = home.file("Documents");
    const std::string project = "2026_12_12_10_00_00";
    fs::create_directories(documents + "/" + project);
    // A single-triangle mesh with its material file is enough content for the project to be saved
    // as a capture.
    test::writeFile(documents + "/" + project + "/tex.obj", "mtllib tex.mtl\nv -1 0 -1\nv 1 0 -1\nv 1 0 1\nusemtl m\nf 1 2 3\n");
    test::writeFile(documents + "/" + project + "/tex.mtl", "newmtl m\nKd 0.5 0.5 0.5\n");
    // The capture's icon: what the community is to show for it.
    const QColor iconColour(210, 40, 150);
    // A solid icon lets the thumbnail check compare one centre pixel with a known colour. Each
    // channel may differ by up to 12 after the image passes through the service.
    QImage icon(400, 300, QImage::Format_RGB32);
    icon.fill(iconColour);
    ASSERT_TRUE(icon.save(QString::fromStdString(documents + "/" + project + "/icon.png")));
    registry.AddProjectFromUser(project);

    kxMarketplace marketplace;
    // Both domains point at the local gallery port, so every request the marketplace makes reaches
    // the test service.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(standIn.services().galleryPort());
    marketplace.setDomain(address);
    marketplace.setPlasticDomain(address);
    kxDownloadManager downloads;
    QWidget window;
    window.resize(1024, 768);
    // The delegates form a chain: the marketplace reports to the community, and the community
    // hands downloads and sign-in requests to the importer.
    GalleryCommunity community(marketplace, downloads, &window, &window);
    community.setDocuments(documents);
    Importer importer(standIn, registry, documents);
    community.setDelegate(&importer);
    marketplace.setDelegate(&community);
    // Spins the event loop until the marketplace has no request in progress. Each step waits this
    // way because the marketplace drops a request started while another is running.
    const auto settle = [&] { ASSERT_TRUE(test::runUntil([&] { return !marketplace.processingRequest(); })); };

    // Signing in.
    const std::string location = test::signInThroughPage(standIn.services().galleryPort(), marketplace, "grace", "hopper");
    // The page's final location carries the session, which the marketplace takes only with the
    // state of this sign-in.
    ASSERT_TRUE(marketplace.parseURLForSessionID(QString::fromStdString(location)));
    marketplace.getUser();
    settle();
    ASSERT_EQ(marketplace.user(), "grace");

    // The viewer of the member's fresh result saves it, shared.
    ViewerGalleryDelegate bridge(&community, &marketplace, &window, {});
    platform::RecordingMail mail;
    engine::OglViewController::Services services;
    services.mail = &mail;
    services.documents = documents;
    services.view.coreObj = &registry;
    // Opened as the member's own project, the viewer shows accept and reject controls for the
    // fresh result; the test expects them hidden once the save is done.
    engine::OglViewController viewer(project, engine::OglViewController::ProjectKind::Own, services, &window);
    viewer.setDelegate(&bridge);
    ASSERT_FALSE(viewer.acceptRejectControls()->isHidden());
    // With sharing switched on, saving the capture also sends it to the community.
    viewer.shareSwitch()->setChecked(true);
    viewer.onSaveCapture();
    settle();
    // No description yet: the capture form asks for one.
    CaptureInfoViewController* form = community.captureInfoViewController();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->author(), "grace");
    // Quotes and a tag-like text in the name must come back unchanged in the latest list.
    form->fields()->nameField()->setText("Garden \"gnome\" <b>");
    // Space-separated tags are stored in the project's marketplace metadata joined by commas.
    form->fields()->tagsField()->setText("garden gnome");
    // The newline later shows as a space in the item screen's description.
    form->fields()->descriptionField()->setDescriptionText("Red hat,\nblue coat");
    form->fields()->setSelectedCategory(4); // Characters
    form->upload();
    settle();
    EXPECT_EQ(readMarketplaceMetadata(documents + "/" + project)["tags"].toString(), "garden,gnome");
    // After the upload, the asset ID is stored in the project folder; the latest list must show
    // that same ID first.
    const std::string assetID = storage::ReadMarketplaceAssetId(documents + "/" + project);
    ASSERT_FALSE(assetID.empty());
    // Two alerts are expected in order: the save, then the sharing.
    ASSERT_GE(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[0].alert.title, "Capture saved");
    EXPECT_EQ(alerts.shown()[1].alert.message, "Your capture has been Shared to the Community");
    EXPECT_TRUE(viewer.acceptRejectControls()->isHidden());

    // The latest list shows it first; its item screen has the details.
    community.show();
    // Showing the community tab requests the latest list; settle waits for that request.
    community.showCommunityTab();
    settle();
    ASSERT_FALSE(community.galleryItems().empty());
    EXPECT_EQ(community.galleryItems().front().toStdString(), assetID);
    const GalleryCommunity::Item* published = community.item(community.galleryItems().front());
    EXPECT_EQ(published->name, "Garden \"gnome\" <b>");
    // The thumbnail is fetched after the list arrives, so the test waits for its download to
    // finish before reading pixels.
    ASSERT_TRUE(test::runUntil([&] { return !published->downloading; }));
    ASSERT_FALSE(published->thumbnail.isNull());
    const QColor shown = published->thumbnail.pixelColor(published->thumbnail.rect().center());
    EXPECT_NEAR(shown.red(), iconColour.red(), 12);
    EXPECT_NEAR(shown.green(), iconColour.green(), 12);
    EXPECT_NEAR(shown.blue(), iconColour.blue(), 12);
    // Selecting the first cell opens the item screen for the newly published asset.
    community.gridViewDidSelectCellAtIndex(*community.galleryGridView(), 0);
    settle();
    GalleryItemViewController* item = community.galleryItemViewController();
    ASSERT_NE(item, nullptr);
    // The category chosen in the form is shown in lower case on the search button.
    EXPECT_EQ(item->categorySearchButton()->text(), "characters");
    EXPECT_EQ(item->descriptionField()->toPlainText(), "Red hat, blue coat");
    EXPECT_TRUE(item->downloadButton()->isEnabled());

    // Downloaded again as a new project.
    item->download();
    settle();
    ASSERT_FALSE(importer.imported.empty()) << (alerts.shown().empty() ? "" : alerts.shown().back().alert.message);
    EXPECT_EQ(registry.projectList().back(), importer.imported);
    // Reading the package replaces the placeholder ID with the scene's own ID.
    EXPECT_NE(registry.projectIDList().back(), "-2"); // the package named its scene
    // Restores the shared alerts and the environment so later tests do not see this test's
    // objects.
    platform::Alerts::setShared(nullptr);
    unsetenv("TAMBLIN_HOME");
}

} // namespace
} // namespace tamblin::gallery
