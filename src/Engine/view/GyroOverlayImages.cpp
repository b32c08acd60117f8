/*
 * Produces the gyro-mode badge: the named resource file converted to RGBA8888 when it loads,
 * otherwise a dark translucent rounded badge of the engine's overlay size with centred bold text,
 * bluish when on and grey when off.
 */
#include "Engine/view/GyroOverlayImages.h"

#include "Engine/gl/OglEngine.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace tamblin::engine {

QImage gyroOverlayImage(const QString& resourceFile, bool gyroOn)
{
    QImage image;
    // An empty path skips the load; a file that fails to load falls through to drawing.
    if (!resourceFile.isEmpty() && image.load(resourceFile))
        return image.convertToFormat(QImage::Format_RGBA8888);
    image = QImage(OglEngine::kGyroOverlayWidth, OglEngine::kGyroOverlayHeight, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath badge;
    badge.addRoundedRect(QRectF(image.rect()).adjusted(2, 2, -2, -2), 16, 16);
    painter.fillPath(badge, QColor(0, 0, 0, 170));
    painter.setPen(gyroOn ? QColor(120, 220, 255) : QColor(200, 200, 200));
    QFont font = painter.font();
    font.setPixelSize(26);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, gyroOn ? QStringLiteral("Gyro On") : QStringLiteral("Gyro Off"));
    return image;
}

} // namespace tamblin::engine
