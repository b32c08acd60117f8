#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>

namespace tamblin::gallery {

// "marketplacemetadata" in a project folder: the description a capture is
// published with, a property list written atomically.
inline constexpr const char* kMarketplaceMetadataFile = "marketplacemetadata";

// The dictionary a capture is published with: title, description, tags
// (spaces replaced by ","), the category's name and the fixed entries.
QJsonObject captureMetadata(const QString& title, const QString& description, const QString& tags, const QString& categoryName);

// Property-list text of a dictionary of texts and integers, and back.
std::string propertyListText(const QJsonObject& dictionary);
std::optional<QJsonObject> parsePropertyList(const std::string& text);

bool writeMarketplaceMetadata(const std::string& projectFolder, const QJsonObject& metadata, std::string* error = nullptr);
// Empty when the file is missing or damaged.
QJsonObject readMarketplaceMetadata(const std::string& projectFolder);

} // namespace tamblin::gallery
