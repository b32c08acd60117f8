/*
 * Builds the query pieces and escaped addresses that are sent to the marketplace service.
 */
#include "gallery/MarketplaceAddresses.h"

#include <QJsonDocument>

namespace tamblin::gallery {

QString descriptorQuery(const Descriptor& descriptor)
{
    QString query;
    for (const auto& [key, value] : descriptor) {
        // Keys and values are joined as given; nothing here escapes them.
        query += (query.isEmpty() ? "?" : "&") + key + "=" + value;
    }
    return query;
}

QByteArray escapeAddress(const QString& address)
{
    // RFC 3986 reserved characters keep their meaning in the address.
    return address.toUtf8().toPercentEncoding(":/?#[]@!$&'()*+,;=");
}

QByteArray URLEncodeJSON(const QString& json) { return json.toUtf8().toPercentEncoding(); }

QByteArray metadataQuery(const QJsonObject& metadata)
{
    // The JSON is compact, so no whitespace or line ends end up in the query.
    return "&metadata=" + URLEncodeJSON(QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact)));
}

} // namespace tamblin::gallery
