#include "Engine/samplegen/ScenePackage.h"

#include <QString>

namespace tamblin::samplegen {

// Fills the template with the escaped id and title, then writes each UTF-16 unit low byte first,
// with no byte-order mark: '<' (0x003C) becomes the bytes 0x3C, 0x00.
std::string scenePackage(const std::string& sceneId, const std::string& title)
{
    const QString xml = QString("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                                "<TKML id=\"%1\" name=\"%2\" version=\"1\">\n"
                                "  <XREF t=\"mesh\" url=\"XREF/%1\"/>\n"
                                "</TKML>\n")
                            .arg(QString::fromStdString(sceneId).toHtmlEscaped(), QString::fromStdString(title).toHtmlEscaped());
    std::string bytes;
    for (const char16_t unit : xml.toStdU16String()) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

} // namespace tamblin::samplegen
