#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

namespace tamblin::gallery {

// Query keys and values in the order they are sent.
using Descriptor = std::vector<std::pair<QString, QString>>;

// "?k1=v1&k2=v2..." in the descriptor's order; "" for an empty one.
QString descriptorQuery(const Descriptor& descriptor);
// Percent-escapes, for UTF-8, every character that may not stand in a URL
// (reserved characters stay; a percent sign is escaped too, so user text
// such as a keyword cannot forge an escape).
QByteArray escapeAddress(const QString& address);
// Percent-escapes, for UTF-8, everything but letters, digits and "-._~":
// the JSON metadata put into a query.
QByteArray URLEncodeJSON(const QString& json);
// The query piece of a metadata dictionary ("&metadata=" + escaped JSON).
QByteArray metadataQuery(const QJsonObject& metadata);

} // namespace tamblin::gallery
