#include "browser/BrowserImage.h"

#include "platform/Log.h"

#include <QFile>

namespace tamblin::browser {

QPixmap browserImage(const QString& name)
{
    for (const QString& candidate : {name, name + QStringLiteral(".png")}) {
        const QString path = QStringLiteral(":/images/") + candidate;
        if (QFile::exists(path)) {
            return QPixmap(path);
        }
    }
    platform::log::warning("missing image resource " + name.toStdString());
    return {};
}

} // namespace tamblin::browser
