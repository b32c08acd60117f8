#pragma once

#include <QJsonValue>
#include <QStringList>

#include <optional>

namespace tamblin::gallery {

class GalleryEditItemViewController;
class GalleryItemViewController;

// What the item and edit screens show of an asset request's answer.
struct AssetDetails {
    QString description;
    QString keywords;
    QString category;
    QString date;
    QString artist;
    int likeCount = 0;
    QStringList likedBy;
    bool shared = false;
    // The "SceneStatus" extension's value: 1 without one, the last of several.
    int status = 1;

    // None when the answer holds no asset.
    static std::optional<AssetDetails> fromResults(const QJsonValue& results);
    void showOn(GalleryItemViewController& screen) const;
    void showOn(GalleryEditItemViewController& screen) const;
};

// A value the service may send as a number or as text, as text.
QString jsonText(const QJsonValue& value);
// A flag sent as a boolean, a number or a word.
bool jsonTruth(const QJsonValue& value);

} // namespace tamblin::gallery
