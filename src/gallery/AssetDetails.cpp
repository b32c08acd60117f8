/*
 * Turns the marketplace's answer to an asset request into AssetDetails and hands its fields to the
 * item or edit screen. fromResults lets kxMarketplace find the asset object, then reads each field
 * through jsonText and jsonTruth, so values sent as numbers or as text come out alike. names and
 * sceneStatus read the two fields whose shape varies. showOn then gives the item screen the likes
 * and description, and the edit screen the share flag, description and scene status.
 */
#include "gallery/AssetDetails.h"

#include "gallery/GalleryEditItemViewController.h"
#include "gallery/GalleryItemViewController.h"
#include "gallery/kxMarketplace.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tamblin::gallery {

namespace {

// An array gives one name per entry: its "NAME" when the entry is an object, the entry itself
// otherwise. A string is split on commas with empty pieces dropped, so "a,,b" gives two names.
// Anything else, or an empty string, gives an empty list.
QStringList names(const QJsonValue& value)
{
    QStringList list;
    if (value.isArray()) {
        for (const auto& entry : value.toArray()) {
            list << (entry.isObject() ? jsonText(entry.toObject()["NAME"]) : jsonText(entry));
        }
    } else if (value.isString() && !value.toString().isEmpty()) {
        list = value.toString().split(',', Qt::SkipEmptyParts);
    }
    return list;
}

int sceneStatus(const QJsonObject& asset)
{
    int status = 1;
    const QJsonValue extensions = asset["EXTENSIONS"].toObject()["EXTENSION"];
    // A lone extension arrives as an object rather than an array; wrapping it lets one loop read
    // both shapes.
    const QJsonArray list = extensions.isArray() ? extensions.toArray() : QJsonArray{extensions};
    for (const auto& entry : list) {
        const QJsonObject extension = entry.toObject();
        if (extension["FORMNAME"].toString() == "SceneStatus") {
            // There is no break, so a later SceneStatus entry overwrites an earlier one. Text that
            // is not a number reads as 0.
            status = jsonText(extension["VALUE"]).toInt();
        }
    }
    return status;
}

} // namespace

// Numbers are written as whole numbers, so 12.0 gives "12". A bool, null or missing value gives
// empty text.
QString jsonText(const QJsonValue& value) { return value.isDouble() ? QString::number(value.toInteger()) : value.toString(); }

bool jsonTruth(const QJsonValue& value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toInt() != 0;
    }
    const QString word = value.toString().toLower();
    // Case is ignored, so "TRUE" and "Yes" count; any other word, and null or missing, is false.
    return word == "true" || word == "1" || word == "yes";
}

std::optional<AssetDetails> AssetDetails::fromResults(const QJsonValue& results)
{
    const QJsonValue found = kxMarketplace::assetFromResults(results);
    if (!found.isObject()) {
        return std::nullopt;
    }
    const QJsonObject asset = found.toObject();
    AssetDetails details;
    details.description = jsonText(asset["DESCRIPTION"]);
    details.keywords = jsonText(asset["KEYWORDS"]);
    details.category = jsonText(asset["CATEGORY1"]);
    details.date = jsonText(asset["DATE_SUBMITTED"]);
    details.artist = jsonText(asset["ARTIST"].toObject()["ARTIST_NAME"]);
    // A missing count reads as empty text and so as 0.
    details.likeCount = jsonText(asset["FAVORITE_COUNT"]).toInt();
    details.likedBy = names(asset["FAVORITED_BY"]);
    details.shared = jsonTruth(asset["IS_GALLERY_ASSET"]);
    details.status = sceneStatus(asset);
    return details;
}

void AssetDetails::showOn(GalleryItemViewController& screen) const
{
    screen.setLikes(likeCount, likedBy);
    screen.setDescription(description, keywords, category, date, artist);
}

void AssetDetails::showOn(GalleryEditItemViewController& screen) const
{
    screen.setShare(shared);
    screen.setDescription(description, keywords, category, date, artist, status);
}

} // namespace tamblin::gallery
