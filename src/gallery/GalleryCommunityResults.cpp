/*
 * Handles marketplace callbacks and chains follow-up requests. Success handlers mostly set a
 * request flag. When a request ends, `marketplaceDidFinishRequest` reads and clears those flags in
 * a fixed priority and starts at most one follow-up request. That is how multi-step flows advance:
 * a download goes photo scenes → download server → file, and edits or sign-in changes end in a
 * reload. Notifications raised while a request is running are queued and posted once it finishes.
 * Error handlers separate authorisation failures, which reset the session, from general
 * communication errors.
 */
#include "gallery/AssetDetails.h"
#include "gallery/GalleryCommunity.h"
#include "gallery/kxMarketplace.h"
#include "platform/Log.h"
#include "platform/Notifications.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tamblin::gallery {

namespace {

// The marketplace error code for an authorisation (session) failure.
constexpr int kAuthorisation = 1;

} // namespace

void GalleryCommunity::marketplaceDidStartRequest(kxMarketplace&) { m_activity->show(); }

void GalleryCommunity::marketplaceDidFinishRequest(kxMarketplace&)
{
    m_activity->hide();
    // Each `std::exchange` reads a flag and clears it. Through the `else if` chain, at most one
    // branch runs per finished request.
    if (std::exchange(requestPhotoList, false)) {
        if (m_itemScreen) {
            m_marketplace.korvexGetPhotoList(m_itemScreen->assetID());
        }
    } else if (std::exchange(requestAssetsAfterSignIn, false) || std::exchange(requestAssetsAfterSignOut, false)
               || std::exchange(requestAssetsAfterDelete, false) || std::exchange(requestAssetsAfterPublish, false)
               || std::exchange(requestAssetsAfterUpdate, false) || std::exchange(requestAssetsAfterSessionExpired, false)) {
        reloadFromFirstPage();
    } else if (std::exchange(requestDownloadServer, false)) {
        m_marketplace.getDownloadServer();
    } else if (std::exchange(requestDownload, false)) {
        m_marketplace.downloadFile(m_downloadAssetID, m_downloadFileID, m_downloadServer, !myNookShowing());
    } else if (std::exchange(requestSharingChangeAfterMetadataUpdate, false)) {
        m_marketplace.korvexPublishAsset(m_pendingShareAssetID, m_pendingShare);
        m_pendingShareAssetID.clear();
        m_pendingShare = false;
    } else if (std::exchange(goToCaptureInfoViewAfterVerifyingUser, false)) {
        if (hasSession()) {
            _presentCaptureInfoView();
        } else {
            alert("You must Sign In to make a new capture");
            postAfterRequest("Assetcreated");
        }
    } else if (std::exchange(goSubmitAfterVerifyingUser, false)) {
        // The gate's owner says "You must Sign In to submit capture" itself.
        if (auto answer = std::exchange(m_verifiedUserAnswer, {})) {
            answer(hasSession());
        }
    }
    // A page that was postponed is requested only once the client is idle.
    if (m_pendingPage && !m_marketplace.processingRequest()) {
        _getGalleryItems(*m_pendingPage);
    }
    // The queue is taken out before posting, so notifications queued while posting go into a fresh
    // list.
    for (const std::string& notification : std::exchange(m_notificationsAfterRequest, {})) {
        platform::NotificationCenter::shared().post(notification);
    }
}

bool GalleryCommunity::authorisationFailure(const MarketplaceError& error, const std::string& message)
{
    // Only an authorisation failure alerts the user and resets the session, and only then does
    // this return true; any other code is reported as a communication error.
    if (error.code != kAuthorisation) {
        communicationError();
        return false;
    }
    alert(message);
    sessionReset();
    return true;
}

void GalleryCommunity::postAfterRequest(const std::string& notification)
{
    // While a request is in flight the notification waits for `marketplaceDidFinishRequest`.
    if (m_marketplace.processingRequest()) {
        m_notificationsAfterRequest.push_back(notification);
    } else {
        platform::NotificationCenter::shared().post(notification);
    }
}

void GalleryCommunity::verifyUser(std::function<void(bool signedIn)> answer)
{
    if (m_marketplace.processingRequest()) {
        // The client would drop the question: the gate hears "not known" as no.
        answer(hasSession());
        return;
    }
    goSubmitAfterVerifyingUser = true;
    m_verifiedUserAnswer = std::move(answer);
    m_marketplace.getUser();
}

void GalleryCommunity::didSignIn()
{
    // The list reloads after sign-in only when this view is visible.
    requestAssetsAfterSignIn = isVisible();
    m_marketplace.getUser();
}

void GalleryCommunity::marketplaceDidGetUser(kxMarketplace&, const QString&)
{
    if (m_delegate) {
        m_delegate->communitySessionChanged(*this);
    }
}

void GalleryCommunity::marketplaceGetUserFailed(kxMarketplace&, const MarketplaceError& error)
{
    if (error.code == kAuthorisation) {
        sessionReset();
        return;
    }
    communicationError();
}

void GalleryCommunity::marketplaceDidGetAsset(kxMarketplace&, const QJsonValue& results)
{
    const std::optional<AssetDetails> details = AssetDetails::fromResults(results);
    if (!details) {
        communicationError();
        return;
    }
    if (m_itemScreen) {
        details->showOn(*m_itemScreen);
        // The photo count is fetched after this request ends, and only for the view screen.
        requestPhotoList = true;
    }
    if (m_editScreen) {
        platform::log::info("Asset ID = " + m_editScreen->assetID().toStdString());
        details->showOn(*m_editScreen);
    }
}

void GalleryCommunity::marketplaceGetAssetFailed(kxMarketplace&, const MarketplaceError&) { communicationError(); }

void GalleryCommunity::fillScreenWithEmptyDetails()
{
    // Zeroed likes and blank description fields leave the screens empty.
    if (m_itemScreen) {
        m_itemScreen->setLikes(0, {});
        m_itemScreen->setDescription({}, {}, {}, {}, {});
    }
    if (m_editScreen) {
        // Status 1 disables Share, Delete and Download on the edit screen.
        m_editScreen->setDescription({}, {}, {}, {}, {}, 1);
    }
}

void GalleryCommunity::marketplaceKorvexDidGetPhotoList(kxMarketplace&, const QJsonValue& results)
{
    if (!m_itemScreen) {
        return;
    }
    // The photo list may sit under "PHOTOS" or be the answer itself; anything that is not an array
    // counts as 0.
    const QJsonValue photos = results.isObject() ? results.toObject()["PHOTOS"] : results;
    m_itemScreen->setNumberOfPictures(photos.isArray() ? int(photos.toArray().size()) : 0);
}

void GalleryCommunity::marketplaceKorvexGetPhotoListFailed(kxMarketplace&, const MarketplaceError&)
{
    if (m_itemScreen) {
        m_itemScreen->setNumberOfPictures(0);
    }
    communicationError();
}

void GalleryCommunity::marketplaceGetAssetsFailed(kxMarketplace&, const MarketplaceError&) { communicationError(); }

void GalleryCommunity::marketplaceGetMemberAssetsFailed(kxMarketplace&, const MarketplaceError& error)
{
    if (authorisationFailure(error, "Your session has expired. Please Sign In again to view items in MyNook")) {
        requestAssetsAfterSessionExpired = true;
    }
}

void GalleryCommunity::marketplaceFlagAssetFailed(kxMarketplace&, const MarketplaceError& error)
{
    authorisationFailure(error, "You must Sign In to Flag an item");
}

void GalleryCommunity::marketplaceLikeAssetFailed(kxMarketplace&, const MarketplaceError& error)
{
    authorisationFailure(error, "You must Sign In to Like an item");
}

void GalleryCommunity::marketplaceKorvexDidGetPhotoScenes(kxMarketplace&, const QJsonValue& results)
{
    const QJsonArray files = kxMarketplace::filesFromResults(results).toArray();
    for (const auto& entry : files) {
        const QJsonObject file = entry.toObject();
        // Only the first file of type "3DP" is taken; the download server request then follows
        // when this request finishes.
        if (file["type"].toString() == "3DP") {
            m_downloadFileID = jsonText(file["id"]);
            requestDownloadServer = true;
            return;
        }
    }
    alert("This file has no data to download");
}

void GalleryCommunity::marketplaceKorvexGetPhotoScenesFailed(kxMarketplace&, const MarketplaceError& error)
{
    authorisationFailure(error, "You must Sign In to Download an item");
}

void GalleryCommunity::marketplaceDidGetDownloadServer(kxMarketplace&, const QJsonValue& results)
{
    m_downloadServer = jsonText(kxMarketplace::downloadServerFromResults(results));
    // An empty server ends the download chain.
    if (m_downloadServer.isEmpty()) {
        communicationError();
        return;
    }
    requestDownload = true;
}

void GalleryCommunity::marketplaceGetDownloadServerFailed(kxMarketplace&, const MarketplaceError&) { communicationError(); }

void GalleryCommunity::marketplaceDidDownloadFile(kxMarketplace&, const QByteArray& bytes)
{
    if (m_delegate) {
        m_delegate->communityImportDownloadedFile(*this, bytes);
    }
}

void GalleryCommunity::marketplaceDownloadFileFailed(kxMarketplace&, const MarketplaceError& error)
{
    // An authorisation failure counts as an expired session only while MyNook is showing;
    // elsewhere it is reported as a communication error.
    if (myNookShowing() && error.code == kAuthorisation) {
        alert("Your session has expired. Please Sign In again to download the item");
        sessionReset();
        requestAssetsAfterSessionExpired = true;
        return;
    }
    communicationError();
}

void GalleryCommunity::marketplaceKorvexDidDeleteAsset(kxMarketplace&) { requestAssetsAfterDelete = true; }

void GalleryCommunity::marketplaceKorvexDeleteAssetFailed(kxMarketplace&, const MarketplaceError&) { communicationError(); }

void GalleryCommunity::marketplaceKorvexDidUpdateMetadata(kxMarketplace&) { }

void GalleryCommunity::marketplaceKorvexUpdateMetadataFailed(kxMarketplace&, const MarketplaceError&)
{
    // The sharing change waited for this request; it is not sent after a failure.
    requestSharingChangeAfterMetadataUpdate = false;
    // The reload that was waiting on the update is cancelled too.
    requestAssetsAfterUpdate = false;
    communicationError();
}

} // namespace tamblin::gallery
