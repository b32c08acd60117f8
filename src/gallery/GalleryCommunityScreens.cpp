/*
 * Opens and dismisses the item, edit and sign-out screens, and turns their delegate callbacks into
 * marketplace requests. Each screen is presented as a form sheet, and the view and edit screens
 * then request the asset's details, which `marketplaceDidGetAsset` fills in. Every callback
 * dismisses its screen before starting any request. Edits send changed metadata first and hold
 * back a sharing change until that request has finished.
 */
#include "gallery/FormSheet.h"
#include "gallery/GalleryCommunity.h"
#include "gallery/MyNavigationViewController.h"
#include "gallery/kxMarketplace.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tamblin::gallery {

void GalleryCommunity::presentItem(const QString& assetID)
{
    const Item* entry = item(assetID);
    // A view screen does not open for an item still being processed, or when one is already open.
    if (!entry || entry->processing || m_itemScreen) {
        return;
    }
    m_itemScreen = new GalleryItemViewController(assetID, entry->name, QString());
    m_itemScreen->setDelegate(this);
    m_itemScreen->setThumbnail(entry->thumbnail);
    FormSheet::present(m_itemScreen->navigation(), m_host);
    m_marketplace.getAsset(assetID, true);
}

void GalleryCommunity::presentEditItem(const QString& assetID)
{
    const Item* entry = item(assetID);
    // Unlike the view screen, the edit screen does open for items still being processed.
    if (!entry || m_editScreen) {
        return;
    }
    m_editScreen = new GalleryEditItemViewController(assetID, entry->name, entry->processing, &m_marketplace);
    m_editScreen->setDelegate(this);
    m_editScreen->setThumbnail(entry->thumbnail);
    FormSheet::present(m_editScreen, m_host);
    m_marketplace.getAsset(assetID, false);
}

void GalleryCommunity::dismissScreen(QWidget* screen) { FormSheet::dismiss(screen); }

void GalleryCommunity::galleryItemViewControllerDidCancel(GalleryItemViewController& screen)
{
    dismissScreen(screen.navigation());
}

void GalleryCommunity::galleryItemViewControllerLikeAsset(GalleryItemViewController& screen, const QString& assetID)
{
    dismissScreen(screen.navigation());
    // The marketplace takes the target asset ID as state before the like or flag call.
    m_marketplace.setAssetID(assetID);
    m_marketplace.likeAsset();
}

void GalleryCommunity::galleryItemViewControllerFlagAsset(GalleryItemViewController& screen, const QString& assetID)
{
    dismissScreen(screen.navigation());
    m_marketplace.setAssetID(assetID);
    m_marketplace.flagAsset();
}

void GalleryCommunity::galleryItemViewControllerSearchForArtist(GalleryItemViewController& screen, const QString& artist)
{
    dismissScreen(screen.navigation());
    showSearchToolbar();
    runSearch(artist);
}

void GalleryCommunity::galleryItemViewControllerSearchForCategory(GalleryItemViewController& screen, const QString&)
{
    dismissScreen(screen.navigation());
}

void GalleryCommunity::galleryItemViewControllerDownload(GalleryItemViewController& screen, const QString& assetID)
{
    dismissScreen(screen.navigation());
    startDownload(assetID);
}

void GalleryCommunity::startDownload(const QString& assetID)
{
    // The asset ID is kept for the last step of the download chain; the scenes answer sets the
    // file ID.
    m_downloadAssetID = assetID;
    m_marketplace.korvexGetPhotoScenes(assetID, true);
}

void GalleryCommunity::galleryEditItemViewControllerDidCancel(GalleryEditItemViewController& screen) { dismissScreen(&screen); }

void GalleryCommunity::galleryEditItemViewControllerRemove(GalleryEditItemViewController& screen, const QString& assetID)
{
    dismissScreen(&screen);
    m_marketplace.korvexDeleteAsset(assetID);
}

void GalleryCommunity::galleryEditItemViewControllerUpdate(GalleryEditItemViewController& screen, const QString& assetID,
                                                           const QJsonObject& metadata, bool share)
{
    // `screen.share()` is compared before dismissal to tell whether the share switch was changed.
    const bool sharingChanged = share != screen.share();
    dismissScreen(&screen);
    if (!metadata.isEmpty()) {
        // The list reloads afterwards only when the title changed, since that is the field the
        // grid shows.
        requestAssetsAfterUpdate = metadata.contains("title");
        if (sharingChanged) {
            // The share change is sent only after the metadata update finishes, so the two
            // requests never overlap.
            requestSharingChangeAfterMetadataUpdate = true;
            m_pendingShareAssetID = assetID;
            m_pendingShare = share;
        }
        m_marketplace.korvexUpdateMetadata(assetID, metadata);
        return;
    }
    // With no metadata changes, a share change is sent at once; with neither, nothing is sent.
    if (sharingChanged) {
        m_marketplace.korvexPublishAsset(assetID, share);
    }
}

void GalleryCommunity::galleryEditItemViewControllerDownload(GalleryEditItemViewController& screen, const QString& assetID)
{
    dismissScreen(&screen);
    startDownload(assetID);
}

void GalleryCommunity::_presentSignOutView()
{
    auto* screen = new GallerySignOutViewController(m_marketplace.user());
    screen->setDelegate(this);
    FormSheet::present(screen, m_host);
}

void GalleryCommunity::gallerySignOutViewControllerDidClose(GallerySignOutViewController& screen) { dismissScreen(&screen); }

void GalleryCommunity::gallerySignOutViewControllerDidSignOut(GallerySignOutViewController& screen)
{
    dismissScreen(&screen);
    // The list reloads after sign-out only when this view is visible.
    requestAssetsAfterSignOut = isVisible();
    m_marketplace.signOut();
    if (m_delegate) {
        m_delegate->communityDidSignOut(*this);
    }
}

} // namespace tamblin::gallery
