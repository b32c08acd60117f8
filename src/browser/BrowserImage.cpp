#include "browser/BrowserImage.h"

#include "platform/Log.h"

#include <QFile>
#include <QHash>

namespace tamblin::browser {

QPixmap browserImage(const QString& name)
{
    // Every thumbnail shows the same few images: decode each once (pixmaps
    // are shared, and live on the main thread only).
    static QHash<QString, QPixmap> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd()) {
        return *found;
    }
    for (const QString& candidate : {name, name + QStringLiteral(".png")}) {
        const QString path = QStringLiteral(":/images/") + candidate;
        if (QFile::exists(path)) {
            const QPixmap image(path);
            cache.insert(name, image);
            return image;
        }
    }
    platform::log::warning("missing image resource " + name.toStdString());
    return {};
}

} // namespace tamblin::browser
