/*
 * Builds, serialises and stores a project's marketplace metadata. propertyListText writes a flat
 * dictionary as property-list XML of integer and string elements, parsePropertyList reads that
 * form back, and the write and read functions pair them with the metadata file in the project
 * folder.
 */
#include "gallery/GalleryProjectFiles.h"

#include "platform/AtomicFile.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace tamblin::gallery {

QJsonObject captureMetadata(const QString& title, const QString& description, const QString& tags, const QString& categoryName)
{
    // The four texts go in as given; the other five entries are the same for every capture, and
    // two of them are integers.
    return QJsonObject{{"title", title},  {"description", description}, {"tags", tags},   {"category", categoryName},
                       {"resolution", 0}, {"sceneStatus", 1},           {"sceneId", "0"}, {"software", "KORVEX_MOBILE"},
                       {"version", "1.0"}};
}

std::string propertyListText(const QJsonObject& dictionary)
{
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeDTD(R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)");
    writer.writeStartElement("plist");
    writer.writeAttribute("version", "1.0");
    writer.writeStartElement("dict");
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it) {
        writer.writeTextElement("key", it.key());
        // A JSON number is written as an integer, which drops any fraction; any other value goes
        // through toString.
        if (it.value().isDouble()) {
            writer.writeTextElement("integer", QString::number(it.value().toInteger()));
        } else {
            writer.writeTextElement("string", it.value().toString());
        }
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return text.toStdString();
}

std::optional<QJsonObject> parsePropertyList(const std::string& text)
{
    QXmlStreamReader reader(QByteArray::fromStdString(text));
    QJsonObject dictionary;
    QString key;
    bool inDict = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto name = reader.name();
        // Elements count only after a dict has started. A value is stored only when a key comes
        // before it, and that key is then used up, so a key with no value is replaced by the next
        // key.
        if (name == u"dict") {
            inDict = true;
        } else if (inDict && name == u"key") {
            key = reader.readElementText();
        } else if (inDict && name == u"string" && !key.isEmpty()) {
            dictionary[key] = reader.readElementText();
            key.clear();
        } else if (inDict && name == u"integer" && !key.isEmpty()) {
            dictionary[key] = reader.readElementText().toLongLong();
            key.clear();
        }
    }
    // Any XML error, or no dict at all, gives nothing rather than a partial dictionary.
    if (reader.hasError() || !inDict) {
        return std::nullopt;
    }
    return dictionary;
}

bool writeMarketplaceMetadata(const std::string& projectFolder, const QJsonObject& metadata, std::string* error)
{
    return platform::atomic_file::write(platform::paths::join(projectFolder, kMarketplaceMetadataFile),
                                        propertyListText(metadata), 0644, error);
}

QJsonObject readMarketplaceMetadata(const std::string& projectFolder)
{
    const auto text = platform::readFileContents(platform::paths::join(projectFolder, kMarketplaceMetadataFile));
    if (!text) {
        return {};
    }
    return parsePropertyList(*text).value_or(QJsonObject());
}

} // namespace tamblin::gallery
