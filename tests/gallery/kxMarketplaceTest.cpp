/*
 * These tests check kxMarketplace against the local gallery service. Each test starts a request
 * and runs the event loop until the delegate reports that the request finished. It then checks the
 * recorded callback sequence, the last results or error, and the requests the service received,
 * with their target, session header and cookie. The fixture points both domains at the service's
 * port and makes Recorder the delegate, so every callback lands there. Because the result callback
 * always comes just before "finish", many checks read the second-to-last entry of calls.
 */
#include "gallery/kxMarketplace.h"
#include "gallery/kxDownloadManager.h"

#include "GalleryService.h"
#include "GalleryTestSupport.h"
#include "StandInServices.h"
#include "cloud/package/ScenePackageReader.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tamblin::gallery {
namespace {

// Every callback as a line, with the values the tests look at.
class Recorder : public kxMarketplaceDelegate {
public:
    // Callback lines in order; failures carry their error code.
    std::vector<std::string> calls;
    // Payload of the last successful callback that carries results.
    QJsonValue results;
    QByteArray file;
    MarketplaceError error;
    // Number of finished requests; finish() waits for it to grow.
    int finished = 0;

    void marketplaceDidStartRequest(kxMarketplace&) override { calls.push_back("start"); }
    void marketplaceDidFinishRequest(kxMarketplace&) override
    {
        calls.push_back("finish");
        ++finished;
    }
    void marketplaceDidGetUser(kxMarketplace&, const QString& user) override { calls.push_back("user " + user.toStdString()); }
    void marketplaceGetUserFailed(kxMarketplace&, const MarketplaceError& e) override { failed("user failed", e); }
    void marketplaceDidGetAsset(kxMarketplace&, const QJsonValue& r) override { got("asset", r); }
    void marketplaceDidGetAssets(kxMarketplace&, const QJsonValue& r) override { got("assets", r); }
    void marketplaceGetAssetsFailed(kxMarketplace&, const MarketplaceError& e) override { failed("assets failed", e); }
    void marketplaceDidGetMemberAssets(kxMarketplace&, const QJsonValue& r) override { got("member assets", r); }
    void marketplaceGetMemberAssetsFailed(kxMarketplace&, const MarketplaceError& e) override
    {
        failed("member assets failed", e);
    }
    void marketplaceDidLikeAsset(kxMarketplace&) override { calls.push_back("liked"); }
    void marketplaceDidGetDownloadServer(kxMarketplace&, const QJsonValue& r) override { got("server", r); }
    void marketplaceDidDownloadFile(kxMarketplace&, const QByteArray& bytes) override
    {
        calls.push_back("file");
        file = bytes;
    }
    void marketplaceDownloadFileFailed(kxMarketplace&, const MarketplaceError& e) override { failed("file failed", e); }
    void marketplaceKorvexDidGetPhotoScenes(kxMarketplace&, const QJsonValue& r) override { got("scenes", r); }
    void marketplaceKorvexDidCreateAsset(kxMarketplace&, const QJsonValue& r) override { got("created", r); }
    void marketplaceKorvexDidPublishAsset(kxMarketplace&) override { calls.push_back("published"); }
    void marketplaceKorvexDidUpdateMetadata(kxMarketplace&) override { calls.push_back("described"); }
    void marketplaceKorvexDidDeleteAsset(kxMarketplace&) override { calls.push_back("deleted"); }
    void marketplaceKorvexGetPhotoListFailed(kxMarketplace&, const MarketplaceError& e) override { failed("photos failed", e); }

private:
    // Records a success line and keeps its payload for the test to read.
    void got(const std::string& what, const QJsonValue& r)
    {
        calls.push_back(what);
        results = r;
    }
    // Records a failure as its name followed by the numeric code, for example "assets failed 2",
    // and keeps the whole error.
    void failed(const std::string& what, const MarketplaceError& e)
    {
        calls.push_back(what + " " + std::to_string(e.code));
        error = e;
    }
};

// Members are built in order, so the services exist before the marketplace is pointed at their
// port.
class MarketplaceTest : public ::testing::Test {
protected:
    test::StandInServices standIn;
    Recorder recorder;
    kxMarketplace marketplace;

    void SetUp() override
    {
        const QString host = QStringLiteral("127.0.0.1:%1").arg(standIn.services().galleryPort());
        marketplace.setDomain(host);
        marketplace.setPlasticDomain(host);
        marketplace.setDelegate(&recorder);
    }

    // Runs the main loop until the running request has ended.
    void finish()
    {
        // Counting finished callbacks rather than polling processingRequest makes the wait end at
        // this request's finish callback; the wait gives up after 20 seconds.
        const int before = recorder.finished;
        QElapsedTimer clock;
        clock.start();
        while (recorder.finished == before && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        ASSERT_GT(recorder.finished, before) << "the request never ended";
    }

    // The requests the gallery service has logged so far, oldest first.
    std::vector<services::GalleryService::Received> received() { return standIn.services().gallery().received(); }

    // Completes the sign-in page with the given credentials and returns the page's final location,
    // from which the session is read.
    std::string signIn(const QString& user, const QString& password)
    {
        return test::signInThroughPage(standIn.services().galleryPort(), marketplace, user, password);
    }
};

// With no session, the marketplace first asks the service for a guest session without sending one,
// then sends that guest session with the search.
TEST_F(MarketplaceTest, GuestSearchFetchesASessionFirstAndSendsIt)
{
    marketplace.getAssets({{"page_num", "2"}});
    finish();
    ASSERT_EQ(recorder.calls, (std::vector<std::string>{"start", "assets", "finish"}));
    const auto requests = received();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/API/v1/Session");
    EXPECT_EQ(requests[0].session, "");
    EXPECT_EQ(requests[1].target, "/API/v1/Search?page_num=2");
    EXPECT_EQ(requests[1].session, marketplace.guestSessionID().toStdString());
    EXPECT_FALSE(marketplace.guestSessionID().isEmpty());
    // Page 2 of the catalogue has ten assets, and there are three pages in all.
    EXPECT_EQ(kxMarketplace::assetsFromResults(recorder.results).toArray().size(), 10);
    EXPECT_EQ(kxMarketplace::totalPageCountFromResults(recorder.results), 3);
}

// The page number and size come from the query: however large, they give
// an empty page past the last one and the true page count.
TEST_F(MarketplaceTest, PagesFarPastTheLastAreEmpty)
{
    // The first case is one page past the last. The next two use huge numbers; with a huge page
    // size everything fits on one page. With a page size of 65536, page 65537 is past the only
    // page.
    const struct {
        const char* number;
        const char* size;
        int pages;
    } cases[] = {{"4", "10", 3}, {"2000000000", "10", 3}, {"2000000000", "2000000000", 1}, {"65537", "65536", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.number << " of " << c.size);
        marketplace.getAssets({{"page_num", c.number}, {"page_size", c.size}});
        finish();
        ASSERT_EQ(recorder.calls[recorder.calls.size() - 2], "assets");
        EXPECT_EQ(kxMarketplace::assetsFromResults(recorder.results).toArray().size(), 0);
        EXPECT_EQ(kxMarketplace::totalPageCountFromResults(recorder.results), c.pages);
    }
}

// likeAsset is called while getUser is still running, so it is dropped with no callbacks. The only
// request sent is the user request, which fails with code 1 because there is no session.
TEST_F(MarketplaceTest, RequestWhileAnotherRunsIsDroppedSilently)
{
    marketplace.getUser();
    marketplace.setAssetID("1000");
    marketplace.likeAsset();
    finish();
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"start", "user failed 1", "finish"}));
    EXPECT_EQ(received().size(), 1u);
    EXPECT_FALSE(marketplace.processingRequest());
}

TEST_F(MarketplaceTest, StatusesBecomeErrorCodes)
{
    // ABC is no session the service knows, so the member request fails with code 1.
    marketplace.setSessionID("ABC");
    marketplace.getMemberAssets({}); // ABC is no session of the service
    finish();
    EXPECT_EQ(recorder.error.code, 1);
    EXPECT_EQ(recorder.error.domain, "com.vendrel.marketplace");

    // Forced statuses map to codes: 400 gives 3, 404 gives 4, 500 gives 5, and any other status
    // (418 here) gives 0.
    for (const auto& [status, code] : std::vector<std::pair<int, int>>{{400, 3}, {404, 4}, {500, 5}, {418, 0}}) {
        standIn.services().gallery().forcedStatus = status;
        marketplace.getAssets({});
        finish();
        EXPECT_EQ(recorder.calls.back(), "finish");
        EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "assets failed " + std::to_string(code)) << status;
        // The forced status also fails the guest-session request, so no guest session is kept.
        EXPECT_TRUE(marketplace.guestSessionID().isEmpty()) << status; // the guest phase itself failed
    }
    standIn.services().gallery().forcedStatus = 0;

    // Port 1 has no listener, and a connection failure is reported with code 2.
    kxMarketplace unreachable;
    unreachable.setDomain("127.0.0.1:1");
    unreachable.setDelegate(&recorder);
    unreachable.getAssets({});
    finish();
    EXPECT_EQ(recorder.error.code, 2);
}

TEST_F(MarketplaceTest, AnswersLargerThanTheLimitEndTheRequest)
{
    struct Case {
        const char* name;
        // 4 << 20 is 4 MiB streamed against a 64 KiB limit; the second case keeps the usual answer
        // but lowers the limit to 100 bytes, below its announced length.
        std::int64_t streamed; // bytes the service sends without announcing them (0: its usual answer)
        qint64 limit;
    };
    const Case cases[] = {
        {"grows past the limit", 4 << 20, 64 << 10},
        {"announced past the limit", 0, 100},
    };
    for (const Case& c : cases) {
        standIn.services().gallery().oversizedAnswerBytes = c.streamed;
        marketplace.setMaxAnswerBytes(c.limit);
        marketplace.getAssets({});
        finish();
        // Both ways of exceeding the limit fail with code 2 and the same message, and the
        // marketplace is ready for the next request.
        EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "assets failed 2") << c.name;
        EXPECT_EQ(recorder.error.message, "The answer from the Community is too large.") << c.name;
        EXPECT_FALSE(marketplace.processingRequest()) << c.name;
    }
    // Restoring the default limit must let a normal answer through again, so a lowered limit does
    // not stick.
    standIn.services().gallery().oversizedAnswerBytes = 0;
    marketplace.setMaxAnswerBytes(kxMarketplace::kDefaultMaxAnswerBytes);
    marketplace.getAssets({});
    finish();
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "assets");
}

TEST_F(MarketplaceTest, ApplicationInterfaceAddresses)
{
    marketplace.setSessionID("S1");
    struct Case {
        std::function<void()> start;
        std::string target;
    };
    // Each case's target is compared whole, so the order of query parameters matters. The metadata
    // JSON is percent-encoded, and an & inside a value becomes %26 so it cannot split the query.
    const Case cases[] = {
        {[&] { marketplace.korvexPublishAsset("A9", true); },
         "/Korvex/v1/PublishAsset?afc=QWE37K&session=S1&assetId=A9&gallery=true"},
        {[&] { marketplace.korvexPublishAsset("A9", false); },
         "/Korvex/v1/PublishAsset?afc=QWE37K&session=S1&assetId=A9&gallery=false"},
        {[&] { marketplace.korvexDeleteAsset("A9"); }, "/Korvex/v1/DeleteAsset?assetId=A9&session=S1&afc=QWE37K"},
        {[&] {
             marketplace.korvexCreateAsset(QJsonObject{{"title", "My scan"}});
         },
         "/Korvex/v1/CreateAsset?afc=QWE37K&type=mobile&session=S1&metadata=%7B%22title%22%3A%22My%20scan%22%7D"},
        {[&] {
             marketplace.korvexUpdateMetadata("A9", QJsonObject{{"tags", "a&b"}});
         },
         "/Korvex/v1/UpdateAssetMetadata?assetId=A9&session=S1&afc=QWE37K&metadata=%7B%22tags%22%3A%22a%26b%22%7D"},
    };
    for (const Case& c : cases) {
        c.start();
        finish();
        EXPECT_EQ(received().back().target, c.target);
        // These calls send no session header; the service sees the session only in the query.
        EXPECT_EQ(received().back().session, ""); // these carry the session in the query only
    }
    // The photo list is requested with the guest session, not the member session set above.
    marketplace.korvexGetPhotoList("A9");
    finish();
    const auto requests = received();
    EXPECT_EQ(requests.back().target,
              "/Korvex/v1/GetKorvexPhotoList?afc=QWE37K&session=" + marketplace.guestSessionID().toStdString() + "&assetId=A9");
}

TEST_F(MarketplaceTest, CatalogueThumbnailsAreServed)
{
    kxDownloadManager downloads;
    QObject requester;
    std::optional<QByteArray> thumbnail;
    bool done = false;
    // The asset record carries a thumbnail address, which the download manager then fetches
    // separately.
    marketplace.getAsset("1003", true);
    finish();
    const QString address = kxMarketplace::assetFromResults(recorder.results).toObject()["THUMBNAIL_FILE"].toString();
    downloads.downloadFile(address, "", false, &requester, [&](const std::optional<QByteArray>& bytes, const QVariant&) {
        thumbnail = bytes;
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_TRUE(thumbnail.has_value()) << address.toStdString();
    // The served thumbnail decodes as a 128 by 128 JPEG.
    EXPECT_EQ(QImage::fromData(*thumbnail, "JPEG").size(), QSize(128, 128));
}

TEST_F(MarketplaceTest, DownloadedTextIsAFailure)
{
    // With staging on, the staging cookie is sent with the download.
    marketplace.setStaging(true);
    marketplace.setStagingCookie("k7m2p9qa");
    const QString server = QStringLiteral("127.0.0.1:%1").arg(standIn.services().galleryPort());
    // The download target joins the asset ID and the file ID with an underscore. A text answer in
    // place of a file is reported as failure code 1.
    marketplace.downloadFile("1000", "Fnope", server, true);
    finish();
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "file failed 1");
    EXPECT_EQ(received().back().target, "/Download/?id=1000_Fnope");
    EXPECT_EQ(received().back().cookie, "SITECHALLENGE=k7m2p9qa");
}

// Sign in through the page, search and page, like, create and publish an
// asset, then download a scene package and import it as a project.
TEST_F(MarketplaceTest, MemberJourneyEndsWithAnImportedScene)
{
    // A wrong password leaves the page without a session in its final location.
    const std::string location = signIn("ada", "wrong");
    EXPECT_EQ(location.find("Session="), std::string::npos);
    const std::string signedIn = signIn("ada", "lovelace");
    ASSERT_TRUE(marketplace.parseURLForSessionID(QString::fromStdString(signedIn))) << signedIn;
    // Parsing the same location twice fails, because the first parse used up the sign-in's state.
    EXPECT_FALSE(marketplace.parseURLForSessionID(QString::fromStdString(signedIn))); // its state is used up

    marketplace.getUser();
    finish();
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "user ada");
    EXPECT_EQ(marketplace.user(), "ada");

    // Search parameters pass through to the service; the results are sorted by favourite count in
    // descending order.
    marketplace.getAssets({{"page_size", "12"}, {"keyword", "teapot"}, {"sort_by", "favorite_count"}, {"sort_order", "desc"}});
    finish();
    const QJsonArray teapots = kxMarketplace::assetsFromResults(recorder.results).toArray();
    ASSERT_EQ(teapots.size(), 3);
    EXPECT_GE(teapots[0].toObject()["FAVORITE_COUNT"].toInt(), teapots[1].toObject()["FAVORITE_COUNT"].toInt());
    // With twelve per page, the third page holds the remaining six assets.
    marketplace.getAssets({{"page_size", "12"}, {"page_num", "3"}});
    finish();
    EXPECT_EQ(kxMarketplace::assetsFromResults(recorder.results).toArray().size(), 6);

    marketplace.setAssetID(teapots[0].toObject()["ASSET_ID"].toString());
    marketplace.likeAsset();
    finish();
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "liked");

    marketplace.korvexCreateAsset(QJsonObject{{"title", "Garden gnome"}});
    finish();
    // A created asset's ID comes under the key ASSETID, not ASSET_ID as in the lists.
    const QString created = recorder.results.toObject()["ASSETID"].toString();
    ASSERT_FALSE(created.isEmpty());
    marketplace.korvexPublishAsset(created, true);
    finish();
    EXPECT_EQ(recorder.calls[recorder.calls.size() - 2], "published");
    marketplace.getMemberAssets({});
    finish();
    bool listed = false;
    for (const auto& asset : kxMarketplace::assetsFromResults(recorder.results).toArray()) {
        listed = listed || asset.toObject()["ASSET_ID"].toString() == created;
    }
    EXPECT_TRUE(listed);

    // The scene list gives the file ID and the download server gives the host. Together with the
    // asset ID, they form the download.
    marketplace.korvexGetPhotoScenes(teapots[0].toObject()["ASSET_ID"].toString(), true);
    finish();
    const QJsonArray files = kxMarketplace::filesFromResults(recorder.results).toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject()["type"].toString(), "3DP");
    marketplace.getDownloadServer();
    finish();
    const QString server = kxMarketplace::downloadServerFromResults(recorder.results).toString();
    marketplace.downloadFile(teapots[0].toObject()["ASSET_ID"].toString(), files[0].toObject()["id"].toString(), server, false);
    finish();
    ASSERT_EQ(recorder.calls[recorder.calls.size() - 2], "file");

    // The downloaded package imports as a project.
    test::TempDir home;
    platform::UserDefaults defaults(home.file("defaults.json"));
    storage::CoreObj registry(defaults, nullptr);
    cloud::TamblinAPI api(standIn.clientConfig());
    const std::string folder = home.file("Documents/2026_12_12_10_00_00");
    std::filesystem::create_directories(folder);
    // The downloaded package is written into a project folder registered like a fresh download,
    // with placeholder ID "-2".
    test::writeFile(folder + "/scene.3dp", recorder.file.toStdString());
    registry.projectList().push_back("2026_12_12_10_00_00");
    registry.projectIDList().push_back("-2");
    registry.projectStatusList().push_back("downloaded");
    cloud::ScenePackageReader reader({api, registry, home.file("Documents"), standIn.storeHost()});
    const auto mesh = reader.Read3dpGetObj("2026_12_12_10_00_00", "scene.3dp", nullptr, false);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_TRUE(std::filesystem::exists(*mesh));
    // Reading the package replaces the placeholder with the downloaded asset's ID.
    EXPECT_EQ(registry.projectIDList().back(), teapots[0].toObject()["ASSET_ID"].toString().toStdString());

    // Signing out is itself a request; once it finishes, the session and user name are both
    // cleared.
    marketplace.signOut();
    finish();
    EXPECT_TRUE(marketplace.sessionID().isEmpty());
    EXPECT_TRUE(marketplace.user().isEmpty());
}

} // namespace
} // namespace tamblin::gallery
