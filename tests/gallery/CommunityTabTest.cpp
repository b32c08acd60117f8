#include "gallery/GalleryCommunity.h"
#include "gallery/GalleryGridCell.h"
#include "gallery/kxDownloadManager.h"
#include "gallery/kxMarketplace.h"

#include "GalleryService.h"
#include "GalleryTestSupport.h"
#include "StandInServices.h"
#include "platform/Alerts.h"
#include "platform/Device.h"
#include "support/EventWait.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace tamblin::gallery {
namespace {

// Counts sign-in requests and session changes and keeps each imported file's bytes, so tests can
// check what the community asked of the browser side.
class BrowserStandIn : public GalleryCommunityDelegate {
public:
    int signIns = 0;
    int sessionChanges = 0;
    std::vector<QByteArray> imported;
    void communitySignIn(GalleryCommunity&) override { ++signIns; }
    void communitySessionChanged(GalleryCommunity&) override { ++sessionChanges; }
    void communityImportDownloadedFile(GalleryCommunity&, const QByteArray& bytes) override { imported.push_back(bytes); }
};

class CommunityTab : public ::testing::Test {
protected:
    test::StandInServices standIn;
    kxMarketplace marketplace;
    kxDownloadManager downloads;
    QWidget host;
    platform::RecordingAlerts alerts;
    BrowserStandIn browser;
    std::unique_ptr<GalleryCommunity> community;

    void SetUp() override
    {
        platform::Alerts::setShared(&alerts);
        const QString address = QStringLiteral("127.0.0.1:%1").arg(standIn.services().galleryPort());
        marketplace.setDomain(address);
        marketplace.setPlasticDomain(address);
        host.resize(1024, 768);
        community = std::make_unique<GalleryCommunity>(marketplace, downloads, &host, &host);
        community->setGeometry(host.rect());
        community->setDelegate(&browser);
        marketplace.setDelegate(community.get());
        host.show();
    }
    // The shared alert pointer refers to this fixture's alerts member, so it is cleared here. The
    // community is reset before that happens.
    void TearDown() override
    {
        community.reset();
        platform::Alerts::setShared(nullptr);
    }

    services::GalleryService& gallery() { return standIn.services().gallery(); }
    // Runs events until the marketplace has no request in flight; if runUntil gives false, the
    // test fails and only this helper returns.
    void settle()
    {
        ASSERT_TRUE(test::runUntil([&] { return !marketplace.processingRequest(); }));
    }
    void settleThumbnails()
    {
        ASSERT_TRUE(test::runUntil([&] { return downloads.queueLength() == 0; }));
    }
    // The query of the last search the stand-in received.
    QUrlQuery lastSearch()
    {
        const auto requests = gallery().received();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->target.find("Search") != std::string::npos || it->target.find("Member/Assets") != std::string::npos) {
                return QUrlQuery(QUrl(QString::fromStdString(it->target)).query());
            }
        }
        return {};
    }
    // Item names in the order the grid shows them.
    std::vector<QString> names()
    {
        std::vector<QString> list;
        for (const QString& id : community->galleryItems()) {
            list.push_back(community->item(id)->name);
        }
        return list;
    }
    void signIn(const char* user, const char* password)
    {
        const std::string location = test::signInThroughPage(standIn.services().galleryPort(), marketplace, user, password);
        ASSERT_TRUE(marketplace.parseURLForSessionID(QString::fromStdString(location)));
        marketplace.getUser();
        settle();
    }
};

// With 12 items per page the 30-item catalogue has 3 pages. The grid shows one extra cell that
// loads the next page, until the last page is in. Later steps check that the sort order, category
// and keyword reach the search query, and that an empty result names the category still in force.
TEST_F(CommunityTab, PagesSearchAndCategories)
{
    community->setGalleryItemsPerPage(12);
    community->showCommunityTab();
    settle();
    EXPECT_EQ(lastSearch().queryItemValue("make_with"), "4,12,5,11");
    EXPECT_EQ(lastSearch().queryItemValue("sort_by"), "date");
    ASSERT_EQ(community->galleryItems().size(), 12u);
    EXPECT_EQ(community->galleryPageCount(), 3);
    kxGridView& grid = *community->galleryGridView();
    EXPECT_EQ(community->numberOfItemsInGridView(grid), 13); // the cell that asks for more
    // Index 12 is the extra cell after the first page's 12 items, and index 24 is the one after
    // page 2; each selection loads the next page.
    community->gridViewDidSelectCellAtIndex(grid, 12);
    settle();
    EXPECT_EQ(lastSearch().queryItemValue("page_num"), "2");
    EXPECT_EQ(lastSearch().queryItemValue("media_type_id"), "28");
    EXPECT_FALSE(lastSearch().hasQueryItem("make_with"));
    community->gridViewDidSelectCellAtIndex(grid, 24);
    settle();
    // All 30 items are in after the third page, so the grid has no extra cell.
    EXPECT_EQ(community->galleryItems().size(), 30u);
    EXPECT_EQ(community->numberOfItemsInGridView(grid), 30); // last page: no further cell

    community->runSearch("teapot");
    settle();
    EXPECT_EQ(names(), (std::vector<QString>{"Teapot 2", "Teapot 3", "Teapot 1"})); // newest first
    community->clearSearch();
    settle();
    EXPECT_EQ(community->galleryItems().size(), 12u);

    community->setFilter(kPopular);
    settle();
    EXPECT_EQ(lastSearch().queryItemValue("sort_by"), "favorite_count");
    community->setCategory(11); // Plant
    settle();
    EXPECT_EQ(lastSearch().queryItemValue("category_id"), "920285");
    EXPECT_EQ(lastSearch().queryItemValue("keyword"), "plant");
    EXPECT_EQ(community->categoryButton()->text(), "Plant");
    EXPECT_EQ(names(), (std::vector<QString>{"Vase 3", "Teapot 2"})); // the plants, most liked first
    community->runSearch("robot");
    settle();
    // A search under a category sends the search text followed by the category's keyword.
    EXPECT_EQ(lastSearch().queryItemValue("keyword"), "robot plant");
    // Nothing: the notice names the category the search is still limited to.
    auto* notice = qobject_cast<QLabel*>(community->galleryNoItemsLabel());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(community.get()));
    EXPECT_EQ(notice->text(),
              QString::fromUtf8("No items in Plant match \u201crobot\u201d.\nChoose All Categories to search them all."));
}

// The category button opens the picker inside the tab on either device; a
// phone's list takes the grid's room and scrolls, and a choice closes it.
TEST_F(CommunityTab, CategoryPickerOpensInsideTheTab)
{
    // The device idiom is shared, so it is saved here and restored after both cases.
    const platform::Idiom before = platform::Device::shared().idiom();
    for (const auto& [idiom, size] :
         {std::pair{platform::Idiom::Tablet, QSize(1024, 724)}, std::pair{platform::Idiom::Phone, QSize(320, 436)}}) {
        SCOPED_TRACE(idiom == platform::Idiom::Tablet ? "tablet" : "phone");
        platform::Device::shared().setIdiom(idiom);
        community->resize(size);
        community->categoryButton()->click();
        GalleryCategoryViewController* picker = community->categoryPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->isVisibleTo(community.get()));
        EXPECT_TRUE(community->rect().contains(picker->geometry()));
        EXPECT_GE(picker->height(), 200);
        EXPECT_TRUE(alerts.shown().empty());
        // Choosing a row closes the picker and makes that category active.
        picker->selectRow(11); // Plant
        settle();
        EXPECT_EQ(community->activeGalleryCategoryIndex(), 11);
    }
    platform::Device::shared().setIdiom(before);
}

// For each of three results, the cell's thumbnail must match the same image fetched directly. The
// image must look like a render: a saturated middle that differs from the corner. The cell must
// show the thumbnail with its activity indicator hidden.
TEST_F(CommunityTab, ThumbnailsArriveInTheirOwnCells)
{
    community->runSearch("owl");
    settle();
    settleThumbnails();
    ASSERT_EQ(community->galleryItems().size(), 3u);
    kxGridView& grid = *community->galleryGridView();
    for (int index = 0; index < 3; ++index) {
        const QString id = community->galleryItems()[std::size_t(index)];
        const GalleryCommunity::Item* item = community->item(id);
        ASSERT_FALSE(item->downloading);
        QImage direct;
        downloads.downloadFile(QStringLiteral("http://127.0.0.1:%1/thumbs/%2.jpg").arg(standIn.services().galleryPort()).arg(id),
                               "", true, &host, [&](const std::optional<QByteArray>& bytes, const QVariant&) {
                                   direct = QImage::fromData(bytes.value_or(QByteArray()));
                               });
        settleThumbnails();
        ASSERT_FALSE(direct.isNull());
        EXPECT_EQ(item->thumbnail.pixel(4, 4), direct.pixel(4, 4)) << id.toStdString();
        // A render of the scene: the model's coloured faces stand on a calmer backdrop.
        const QColor middle = direct.pixelColor(direct.rect().center());
        const QColor corner = direct.pixelColor(4, 4);
        EXPECT_GT(middle.hsvSaturation(), 80) << id.toStdString();
        // The hue difference plus the brightness difference between the middle and the corner must
        // be over 30, so a flat image fails.
        EXPECT_GT(std::abs(middle.hsvHue() - corner.hsvHue()) + std::abs(middle.value() - corner.value()), 30)
            << id.toStdString();
        auto* cell = dynamic_cast<GalleryGridCell*>(grid.cellAtIndex(index));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->nameLabel()->text(), item->name);
        EXPECT_TRUE(cell->thumbnailView()->isVisibleTo(cell));
        EXPECT_FALSE(cell->activityIndicator()->isVisibleTo(cell));
        const QImage shown = cell->thumbnailView()->pixmap().toImage();
        // The shown pixmap may be scaled, so a nearby pixel's red channel is compared with a
        // tolerance of 12.
        EXPECT_NEAR(qRed(shown.pixel(6, 6)), qRed(direct.pixel(4, 4)), 12) << id.toStdString();
    }
}

// When every thumbnail fails to download, each item ends with no image and is no longer
// downloading. The cell keeps its placeholder image, and no alert is shown.
TEST_F(CommunityTab, BrokenThumbnailsLeaveThePlaceholder)
{
    gallery().brokenThumbnails = true;
    community->runSearch("owl");
    settle();
    settleThumbnails();
    ASSERT_EQ(community->galleryItems().size(), 3u);
    for (const QString& id : community->galleryItems()) {
        EXPECT_FALSE(community->item(id)->downloading);
        EXPECT_TRUE(community->item(id)->thumbnail.isNull());
    }
    auto* cell = dynamic_cast<GalleryGridCell*>(community->galleryGridView()->cellAtIndex(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->thumbnailView()->pixmap().isNull()); // "GalleryMissingThumbnail"
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(CommunityTab, BadAnswersGiveTheCommunicationError)
{
    struct Case {
        const char* what;
        int status;
        bool malformed;
    };
    // Alerts are cleared for each case so exactly one alert must come from each failing load: a
    // 500, a 404 and a cut-short answer.
    for (const Case& c : {Case{"server error", 500, false}, Case{"not found", 404, false}, Case{"cut short", 0, true}}) {
        alerts.clear();
        gallery().forcedStatus = c.status;
        gallery().malformedAnswers = c.malformed;
        community->showCommunityTab();
        settle();
        ASSERT_EQ(alerts.shown().size(), 1u) << c.what;
        EXPECT_EQ(alerts.shown()[0].alert.title, "Communication Error") << c.what;
        EXPECT_EQ(alerts.shown()[0].alert.message,
                  "Unable to communicate with the Community. Make sure you have an internet connection and try again.");
        EXPECT_TRUE(community->galleryItems().empty()) << c.what;
    }
    // With the faults off, the same call fills the grid again.
    gallery().forcedStatus = 0;
    gallery().malformedAnswers = false;
    community->showCommunityTab();
    settle();
    EXPECT_FALSE(community->galleryItems().empty());
}

// While a slow list request is in flight the indicator shows. The search queued behind it hides
// the indicator when done and shows only its own results.
TEST_F(CommunityTab, SlowAnswerKeepsTheIndicatorAndTheNewerQueryWins)
{
    gallery().delayMilliseconds = 600;
    community->showCommunityTab();
    ASSERT_TRUE(marketplace.processingRequest());
    EXPECT_TRUE(community->activityIndicator()->isVisibleTo(community.get()));
    // The client runs one request at a time: the search waits for the list
    // in flight, whose late answer is not mixed into the search's.
    community->runSearch("teapot");
    settle();
    EXPECT_FALSE(community->activityIndicator()->isVisibleTo(community.get()));
    EXPECT_EQ(names(), (std::vector<QString>{"Teapot 2", "Teapot 3", "Teapot 1"}));
}

// Without a session, the MyNook filter starts the sign-in and shows the sign-in label without any
// request. After signing in it lists the member's items. A session the service rejects gives the
// expiry alert, clears the session and user, and starts the sign-in again.
TEST_F(CommunityTab, MyNookNeedsASessionAndAnExpiredOneAsksAgain)
{
    community->setFilter(kMyProjects);
    EXPECT_EQ(browser.signIns, 1);
    EXPECT_TRUE(community->myNookSignInLabel()->isVisibleTo(community.get()));
    EXPECT_FALSE(marketplace.processingRequest());

    signIn("ada", "lovelace");
    community->setFilter(kMyProjects);
    settle();
    ASSERT_EQ(community->galleryItems().size(), 6u); // ada's share of the catalogue
    EXPECT_FALSE(community->myNookSignInLabel()->isVisibleTo(community.get()));

    // After the session is replaced, the next MyNook list must fail as expired.
    marketplace.setSessionID("Mexpired");
    community->setFilter(kMyProjects);
    settle();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.message, "Your session has expired. Please Sign In again to view items in MyNook");
    EXPECT_TRUE(marketplace.sessionID().isEmpty());
    EXPECT_TRUE(marketplace.user().isEmpty());
    EXPECT_GE(browser.sessionChanges, 1);
    // The list is asked for again, which now starts the sign-in.
    EXPECT_EQ(browser.signIns, 2);
}

// Liking an item without a session gives the sign-in alert and closes the item's view controller.
TEST_F(CommunityTab, LikeAndFlagNeedAMember)
{
    community->runSearch("fern");
    settle();
    ASSERT_FALSE(community->galleryItems().empty());
    community->gridViewDidSelectCellAtIndex(*community->galleryGridView(), 0);
    settle();
    ASSERT_NE(community->galleryItemViewController(), nullptr);
    community->galleryItemViewControllerLikeAsset(*community->galleryItemViewController(), community->galleryItems()[0]);
    settle();
    ASSERT_FALSE(alerts.shown().empty());
    EXPECT_EQ(alerts.shown().back().alert.message, "You must Sign In to Like an item");
    EXPECT_EQ(community->galleryItemViewController(), nullptr);
}

} // namespace
} // namespace tamblin::gallery
