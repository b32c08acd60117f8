#pragma once

#include "gallery/CaptureInfoViewController.h"
#include "gallery/CommunityQuery.h"
#include "gallery/GalleryCategoryViewController.h"
#include "gallery/GalleryEditItemViewController.h"
#include "gallery/GalleryItemViewController.h"
#include "gallery/GallerySaveViewController.h"
#include "gallery/kxGridView.h"
#include "gallery/kxMarketplaceDelegate.h"

#include <QButtonGroup>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tamblin::gallery {

class GalleryCommunity;
class kxDownloadManager;
class kxMarketplace;

// What the community needs from the main controller.
class GalleryCommunityDelegate {
public:
    virtual ~GalleryCommunityDelegate() = default;
    // The sign-in flow of the sign-in button.
    virtual void communitySignIn(GalleryCommunity& community) = 0;
    // The member's session was dropped: the sign-in button is refreshed.
    virtual void communitySessionChanged(GalleryCommunity&) { }
    // The member signed out on the sign-out screen: the stored session is
    // forgotten.
    virtual void communityDidSignOut(GalleryCommunity&) { }
    // A scene package downloaded from the gallery, to become a new project.
    virtual void communityImportDownloadedFile(GalleryCommunity& community, const QByteArray& bytes) = 0;
    // The photo-scene service is told which gallery asset a project became.
    virtual void communityAssetCreated(GalleryCommunity&, const std::string& /*project*/, const QString& /*assetID*/) { }
};

// The community tab of the browser and the gallery flows of the main
// controller: the filtered, searchable, paged grid of gallery items with
// thumbnails from the download queue; the item, edit, category, capture
// information and sign-out screens; creating, publishing and downloading
// assets. It is the gallery client's delegate and reports what the browser
// must do through its own delegate.
class GalleryCommunity final : public QWidget,
                               public kxMarketplaceDelegate,
                               public kxGridViewDataSource,
                               public kxGridViewDelegate,
                               public GalleryItemViewControllerDelegate,
                               public GalleryEditItemViewControllerDelegate,
                               public GalleryCategoryViewControllerDelegate,
                               public CaptureInfoViewControllerDelegate,
                               public GallerySignOutViewControllerDelegate {
public:
    struct Item {
        QString name;
        QString artistID;
        bool downloading = false;
        bool shared = false;
        bool processing = false;
        QImage thumbnail;
    };

    // Screens are presented over `host` (the main controller's view).
    GalleryCommunity(kxMarketplace& marketplace, kxDownloadManager& downloads, QWidget* host, QWidget* parent = nullptr);
    ~GalleryCommunity() override;

    void setDelegate(GalleryCommunityDelegate* delegate) { m_delegate = delegate; }
    // Where project folders live (the documents directory).
    void setDocuments(const std::string& folder) { m_documents = folder; }

    // 35 on tablets, 20 on phones.
    void setGalleryItemsPerPage(int count) { m_query.pageSize = count; }
    // The tab was chosen: the list is cleared and page 1 requested.
    void showCommunityTab();
    void _getGalleryItems(int page);
    void setFilter(int index);
    void setCategory(int index);
    // The search toolbar: shown by the search button, run by return, hidden
    // and reset by its clear button.
    void showSearchToolbar();
    void runSearch(const QString& text);
    void clearSearch();

    // Publishing (the viewer and the capture form call these).
    void CreateMarketPlaceAssetId(const std::string& project);
    void ShareToGallery(const std::string& project, bool share);
    void _presentCaptureInfoView();
    void _presentSignOutView();
    // The category picker as the browser's search shows it (with "All").
    void showCategoryPicker();

    // Gallery client outcomes.
    void marketplaceDidStartRequest(kxMarketplace&) override;
    void marketplaceDidFinishRequest(kxMarketplace&) override;
    void marketplaceDidGetUser(kxMarketplace&, const QString& user) override;
    void marketplaceGetUserFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceDidGetAsset(kxMarketplace&, const QJsonValue& results) override;
    void marketplaceGetAssetFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceDidGetAssets(kxMarketplace&, const QJsonValue& results) override;
    void marketplaceGetAssetsFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceDidGetMemberAssets(kxMarketplace&, const QJsonValue& results) override;
    void marketplaceGetMemberAssetsFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceDidFlagAsset(kxMarketplace&) override { }
    void marketplaceFlagAssetFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceDidLikeAsset(kxMarketplace&) override { }
    void marketplaceLikeAssetFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceDidGetDownloadServer(kxMarketplace&, const QJsonValue& results) override;
    void marketplaceGetDownloadServerFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceDidDownloadFile(kxMarketplace&, const QByteArray& bytes) override;
    void marketplaceDownloadFileFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceKorvexDidGetPhotoList(kxMarketplace&, const QJsonValue& results) override;
    void marketplaceKorvexGetPhotoListFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceKorvexDidGetPhotoScenes(kxMarketplace&, const QJsonValue& results) override;
    void marketplaceKorvexGetPhotoScenesFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceKorvexDidCreateAsset(kxMarketplace&, const QJsonValue& results) override;
    void marketplaceKorvexCreateAssetFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceKorvexDidPublishAsset(kxMarketplace&) override;
    void marketplaceKorvexPublishAssetFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceKorvexDidDeleteAsset(kxMarketplace&) override;
    void marketplaceKorvexDeleteAssetFailed(kxMarketplace&, const MarketplaceError& error) override;
    void marketplaceKorvexDidUpdateMetadata(kxMarketplace&) override;
    void marketplaceKorvexUpdateMetadataFailed(kxMarketplace&, const MarketplaceError& error) override;

    // The grid.
    int numberOfItemsInGridView(kxGridView& grid) override;
    kxGridViewCell* gridViewCellAtIndex(kxGridView& grid, int index) override;
    void gridViewDidSelectCellAtIndex(kxGridView& grid, int index) override;

    // The screens' answers.
    void galleryItemViewControllerDidCancel(GalleryItemViewController& screen) override;
    void galleryItemViewControllerLikeAsset(GalleryItemViewController& screen, const QString& assetID) override;
    void galleryItemViewControllerFlagAsset(GalleryItemViewController& screen, const QString& assetID) override;
    void galleryItemViewControllerSearchForArtist(GalleryItemViewController& screen, const QString& artist) override;
    void galleryItemViewControllerSearchForCategory(GalleryItemViewController& screen, const QString& category) override;
    void galleryItemViewControllerDownload(GalleryItemViewController& screen, const QString& assetID) override;
    void galleryEditItemViewControllerDidCancel(GalleryEditItemViewController& screen) override;
    void galleryEditItemViewControllerRemove(GalleryEditItemViewController& screen, const QString& assetID) override;
    void galleryEditItemViewControllerUpdate(GalleryEditItemViewController& screen, const QString& assetID,
                                             const QJsonObject& metadata, bool share) override;
    void galleryEditItemViewControllerDownload(GalleryEditItemViewController& screen, const QString& assetID) override;
    void galleryCategoryViewControllerDidSelectCategory(GalleryCategoryViewController& picker, const GalleryCategory& category,
                                                        int index) override;
    void captureInfoViewControllerDidCancel(CaptureInfoViewController& form) override;
    void captureInfoViewControllerDidUpload(CaptureInfoViewController& form) override;
    void gallerySignOutViewControllerDidClose(GallerySignOutViewController& screen) override;
    void gallerySignOutViewControllerDidSignOut(GallerySignOutViewController& screen) override;

    // State, for the browser and tests.
    const std::vector<QString>& galleryItems() const { return _galleryItems; }
    const Item* item(const QString& assetID) const;
    int galleryPage() const { return m_query.page; }
    int galleryPageCount() const { return galleryPageCount_; }
    int activeGalleryFilterIndex() const { return m_query.filter; }
    int activeGalleryCategoryIndex() const { return m_activeGalleryCategoryIndex; }
    const QString& gallerySearchString() const { return m_query.searchText; }
    kxGridView* galleryGridView() const { return m_grid; }
    GalleryItemViewController* galleryItemViewController() const { return m_itemScreen; }
    GalleryEditItemViewController* galleryEditItemViewController() const { return m_editScreen; }
    CaptureInfoViewController* captureInfoViewController() const { return m_captureInfo; }
    QWidget* searchToolbar() const { return m_searchToolbar; }
    QLineEdit* searchField() const { return m_searchField; }
    QWidget* galleryNoItemsLabel() const { return m_noItemsLabel; }
    QWidget* activityIndicator() const { return m_activity; }
    QWidget* myNookSignInLabel() const { return m_myNookSignInLabel; }
    QPushButton* categoryButton() const { return m_categoryButton; }
    GalleryCategoryViewController* categoryPicker() const { return m_categoryPicker; }
    const std::string& currentProject() const { return m_currentProject; }
    bool myNookShowing() const { return m_query.filter == kMyProjects && isVisible(); }

    // Asks for the signed-in member; answer(signedIn) once the request has
    // ended (the submission's sign-in gate).
    void verifyUser(std::function<void(bool signedIn)> answer);
    // A session from the sign-in screen: the member is asked for and, while
    // the tab shows, the list starts again.
    void didSignIn();
    // Another tab was chosen: the search goes without a new request.
    void resetSearch();

private:
    QWidget* buildToolbar();
    void resetList();
    void reloadFromFirstPage();
    void didGetAssets(const QJsonValue& results);
    // The empty list's notice, naming a category the list is still limited to.
    QString noItemsText() const;
    void downloadedThumbnail(const std::optional<QByteArray>& bytes, const QString& assetID);
    void refreshCell(int index);
    void fillScreenWithEmptyDetails();
    void communicationError();
    void alert(const std::string& message);
    void sessionReset();
    // An authorisation failure (code 1) shows the message and drops the
    // session (true); any other is the generic communication error.
    bool authorisationFailure(const MarketplaceError& error, const std::string& message);
    void postAfterRequest(const std::string& notification);
    bool hasSession() const;
    void presentItem(const QString& assetID);
    void presentEditItem(const QString& assetID);
    void dismissScreen(QWidget* screen);
    void startDownload(const QString& assetID);
    std::string projectFolder(const std::string& project) const;
    QImage _getProjectThumbnail() const;
    void updateFilterControl();

    kxMarketplace& m_marketplace;
    kxDownloadManager& m_downloads;
    QPointer<QWidget> m_host;
    GalleryCommunityDelegate* m_delegate = nullptr;
    std::string m_documents;

    std::vector<QString> _galleryItems;
    std::map<QString, Item> _galleryDictionary;
    CommunityQuery m_query;
    int galleryPageCount_ = 1;
    int m_activeGalleryCategoryIndex = 0;
    // The client drops a request while one runs: a page asked for then waits,
    // and answers to an older query than the one shown are not used.
    int m_queryGeneration = 0;
    int m_inFlightGeneration = -1;
    std::optional<int> m_pendingPage;
    // Posted once the request that caused them has ended: an observer may
    // start a request of its own, which the client would drop while the
    // causing one still runs.
    std::vector<std::string> m_notificationsAfterRequest;

    // One-shot follow-ups, consumed in this order as requests finish.
    bool requestPhotoList = false;
    bool requestAssetsAfterSignIn = false;
    bool requestAssetsAfterSignOut = false;
    bool requestAssetsAfterDelete = false;
    bool requestAssetsAfterPublish = false;
    bool requestAssetsAfterUpdate = false;
    bool requestAssetsAfterSessionExpired = false;
    bool requestDownloadServer = false;
    bool requestDownload = false;
    bool requestSharingChangeAfterMetadataUpdate = false;
    bool goToCaptureInfoViewAfterVerifyingUser = false;
    bool goSubmitAfterVerifyingUser = false;
    std::function<void(bool)> m_verifiedUserAnswer;

    QString m_downloadAssetID;
    QString m_downloadFileID;
    QString m_downloadServer;
    QString m_pendingShareAssetID;
    bool m_pendingShare = false;
    std::string m_currentProject;

    QPointer<GalleryItemViewController> m_itemScreen;
    QPointer<GalleryEditItemViewController> m_editScreen;
    QPointer<CaptureInfoViewController> m_captureInfo;
    QPointer<GalleryCategoryViewController> m_categoryPicker;

    QButtonGroup* m_filterGroup = nullptr;
    QPushButton* m_filterButton = nullptr;
    QPushButton* m_searchButton = nullptr;
    QPushButton* m_categoryButton = nullptr;
    QWidget* m_searchToolbar = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_noItemsLabel = nullptr;
    QLabel* m_myNookSignInLabel = nullptr;
    QLabel* m_activity = nullptr;
    kxGridView* m_grid = nullptr;
};

} // namespace tamblin::gallery
