/*
 * Builds the community grid from marketplace asset lists and keeps its cells in step with
 * thumbnail downloads. Each answer adds new assets to `_galleryDictionary`, keyed by asset ID, and
 * to `_galleryItems`, which sets the grid order. Each thumbnail is fetched on its own and later
 * updates the matching entry, any open item or edit screen, and the visible cell. The grid shows
 * one extra "More…" cell while pages remain. Selecting that cell asks for the next page; selecting
 * any other cell opens the view or edit screen, depending on the query filter.
 */
#include "gallery/AssetDetails.h"
#include "gallery/GalleryCommunity.h"
#include "gallery/GalleryGridCell.h"
#include "gallery/kxDownloadManager.h"
#include "gallery/kxMarketplace.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tamblin::gallery {

namespace {

// A list answer may hold one element where the service had only one.
QJsonArray asList(const QJsonValue& value)
{
    if (value.isArray()) {
        return value.toArray();
    }
    return value.isObject() ? QJsonArray{value} : QJsonArray{};
}

} // namespace

void GalleryCommunity::marketplaceDidGetAssets(kxMarketplace&, const QJsonValue& results) { didGetAssets(results); }

void GalleryCommunity::marketplaceDidGetMemberAssets(kxMarketplace&, const QJsonValue& results) { didGetAssets(results); }

void GalleryCommunity::didGetAssets(const QJsonValue& results)
{
    // An answer from an older query (its generation no longer matches) is dropped, so results from
    // an abandoned search never mix into the current list.
    if (m_inFlightGeneration != m_queryGeneration) {
        return;
    }
    if (!results.isObject()) {
        communicationError();
        return;
    }
    const QJsonArray assets = asList(kxMarketplace::assetsFromResults(results));
    // The page count is at least 1, even when the service reports 0 or nothing.
    galleryPageCount_ = std::max(1, kxMarketplace::totalPageCountFromResults(results));
    m_noItemsLabel->setText(noItemsText());
    // The empty label shows only when this answer is empty and no earlier page added items, so a
    // blank later page keeps the existing grid.
    m_noItemsLabel->setVisible(assets.isEmpty() && _galleryItems.empty());
    for (const auto& value : assets) {
        const QJsonObject asset = value.toObject();
        const QString assetID = jsonText(asset["ASSET_ID"]);
        // Entries without an ID, or already listed from an earlier page, are skipped, so each
        // asset appears once.
        if (assetID.isEmpty() || _galleryDictionary.count(assetID) != 0) {
            continue;
        }
        Item entry;
        entry.name = jsonText(asset["ASSET_NAME"]);
        entry.artistID = jsonText(asset["ARTIST_ID"]);
        entry.shared = jsonTruth(asset["IS_GALLERY_ASSET"]);
        const QString thumbnail = jsonText(asset["THUMBNAIL_FILE"]);
        // A "nopicture" thumbnail marks an asset still being processed; `presentItem` refuses to
        // open such entries.
        if (thumbnail.contains("nopicture")) {
            entry.processing = true;
        } else if (!thumbnail.isEmpty()) {
            entry.downloading = true;
            // The asset ID travels in the info map, because the callback must find its entry again
            // after the list may have changed.
            m_downloads.downloadFile(
                thumbnail, "", false, this,
                [this](const std::optional<QByteArray>& bytes, const QVariant& info) {
                    downloadedThumbnail(bytes, info.toMap().value("assetID").toString());
                },
                QVariantMap{{"assetID", assetID}});
        }
        _galleryDictionary[assetID] = entry;
        _galleryItems.push_back(assetID);
    }
    m_grid->reloadData();
}

void GalleryCommunity::downloadedThumbnail(const std::optional<QByteArray>& bytes, const QString& assetID)
{
    auto it = _galleryDictionary.find(assetID);
    // The entry may be gone (for example after a reload cleared the list), and then the download
    // is ignored.
    if (it == _galleryDictionary.end()) {
        return;
    }
    // Bytes that are not a picture leave the item without one.
    const QImage image = bytes ? QImage::fromData(*bytes) : QImage();
    it->second.downloading = false;
    it->second.thumbnail = image;
    if (!image.isNull()) {
        if (m_itemScreen && m_itemScreen->assetID() == assetID) {
            m_itemScreen->setThumbnail(image);
        }
        if (m_editScreen && m_editScreen->assetID() == assetID) {
            m_editScreen->setThumbnail(image);
        }
    }
    // The cell position is found by a linear search of the display order.
    const auto at = std::find(_galleryItems.begin(), _galleryItems.end(), assetID);
    if (at != _galleryItems.end()) {
        refreshCell(int(at - _galleryItems.begin()));
    }
}

void GalleryCommunity::refreshCell(int index)
{
    // Only a cell the grid currently holds is redrawn; cells off screen pick up the new state when
    // they are next asked for.
    if (m_grid->cellAtIndex(index) != nullptr) {
        gridViewCellAtIndex(*m_grid, index);
    }
}

QString GalleryCommunity::noItemsText() const
{
    if (!m_query.category) {
        return QStringLiteral("No items");
    }
    const QString category = QString::fromStdString(m_query.category->label);
    // A search keeps the chosen category: say so, or it reads as nothing found at all.
    return m_query.searchText.isEmpty()
        ? QStringLiteral("No items in %1.").arg(category)
        : QStringLiteral("No items in %1 match \u201c%2\u201d.\nChoose All Categories to search them all.")
              .arg(category, m_query.searchText);
}

int GalleryCommunity::numberOfItemsInGridView(kxGridView&)
{
    // The "More…" cell appears only while pages remain: with 3 pages, pages 1 and 2 show it and
    // page 3 does not.
    const bool morePages = galleryPageCount_ >= 2 && m_query.page < galleryPageCount_;
    return int(_galleryItems.size()) + (morePages ? 1 : 0);
}

kxGridViewCell* GalleryCommunity::gridViewCellAtIndex(kxGridView& grid, int index)
{
    GalleryGridCell* cell = nullptr;
    // An existing cell at this index is reused first, so a refresh redraws in place; otherwise a
    // queued cell, and only then a new one.
    if (auto* shown = dynamic_cast<GalleryGridCell*>(grid.cellAtIndex(index))) {
        cell = shown;
    } else if (auto* reused = dynamic_cast<GalleryGridCell*>(grid.dequeueReusableCellWithIdentifier("GalleryGridCell"))) {
        cell = reused;
    } else {
        cell = new GalleryGridCell(grid.gridGeometry().itemSize);
    }
    cell->setIndex(index);
    if (index >= int(_galleryItems.size())) {
        // The further cell that asks for the next page.
        cell->show("More…", QImage(), false, false, GalleryGridCell::Border::None);
        return cell;
    }
    const Item& entry = _galleryDictionary[_galleryItems[std::size_t(index)]];
    // An empty user ID (signed out) never counts as a match, even against an empty artist ID.
    const bool mine = !m_marketplace.userID().isEmpty() && entry.artistID == m_marketplace.userID();
    // Unshared items get the NotShared border; shared items get UserShared when the signed-in user
    // made them, and Shared otherwise.
    const auto border = !entry.shared ? GalleryGridCell::Border::NotShared
        : mine                        ? GalleryGridCell::Border::UserShared
                                      : GalleryGridCell::Border::Shared;
    cell->show(entry.name, entry.thumbnail, entry.downloading, entry.processing, border);
    return cell;
}

void GalleryCommunity::gridViewDidSelectCellAtIndex(kxGridView&, int index)
{
    // The index one past the last item is the "More…" cell, which loads the next page.
    if (index == int(_galleryItems.size())) {
        _getGalleryItems(m_query.page + 1);
        return;
    }
    if (index < 0 || index > int(_galleryItems.size())) {
        return;
    }
    const QString assetID = _galleryItems[std::size_t(index)];
    // Under the My Projects filter an item opens for editing; under any other filter it opens
    // read-only.
    if (m_query.filter == kMyProjects) {
        presentEditItem(assetID);
    } else {
        presentItem(assetID);
    }
}

} // namespace tamblin::gallery
