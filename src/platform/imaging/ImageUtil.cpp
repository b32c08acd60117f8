/*
 * Stateless Qt helpers: scaling followed by a turn given by an orientation code, cropping into a
 * transparent canvas of a fixed size, and JPEG encoding into memory.
 */
#include "platform/imaging/ImageUtil.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace tamblin::platform {

QImage ImageUtil::allocResizeImage(const QImage& image, int w, int h, int orientation) const
{
    // A null image or a size that is not positive gives a null image.
    if (image.isNull() || w <= 0 || h <= 0) {
        return {};
    }
    const QImage scaled = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    switch (orientation) {
    case kImageDown:
        return scaled.transformed(QTransform().rotate(180));
    case kImageLeft:
        // Positive Qt angles turn clockwise on screen, so -90 is a quarter turn counter-clockwise.
        return scaled.transformed(QTransform().rotate(-90));
    case kImageRight:
        return scaled.transformed(QTransform().rotate(90));
    default:
        return scaled;
    }
}

QImage ImageUtil::CropImage(const QImage& image, const QRect& rect, const QSize& targetSize) const
{
    QImage result(targetSize, QImage::Format_ARGB32_Premultiplied);
    // A target size that is empty or cannot be allocated gives a null image, which is returned as
    // it is.
    if (result.isNull()) {
        return result;
    }
    result.fill(Qt::transparent);
    const QRect inside = rect.intersected(image.rect());
    // A rectangle entirely outside the image leaves the result fully transparent.
    if (inside.isEmpty()) {
        return result;
    }
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the clipped part is drawn, stretched over the whole target.
    painter.drawImage(QRect(QPoint(0, 0), targetSize), image, inside);
    return result;
}

QByteArray ImageUtil::jpegData(const QImage& image, double quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The quality is clamped, then mapped to Qt's 0..100 scale: 0.855 becomes 86, and 1.7 becomes
    // 100.
    const int qtQuality = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100.0));
    if (!image.save(&buffer, "JPEG", qtQuality)) {
        return {};
    }
    return bytes;
}

} // namespace tamblin::platform
