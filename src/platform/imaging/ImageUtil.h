#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

namespace tamblin::platform {

// Image orientation codes: the turn that brings a picture upright.
enum ImageOrientation : int { kImageUp = 0, kImageDown = 1, kImageLeft = 2, kImageRight = 3 };

// Scaling with turning, cropping and JPEG encoding. Holds no state; every
// operation may run on any thread.
class ImageUtil {
public:
    // Scales the whole image to w x h (aspect not kept, high-quality
    // filtering), then turns it: code 1 a half turn, code 2 a quarter turn
    // counter-clockwise, code 3 a quarter turn clockwise. Codes 2 and 3 give
    // an h x w image.
    QImage allocResizeImage(const QImage& image, int w, int h, int orientation) const;
    // The same with the image's own orientation: images here are upright.
    QImage allocResizeImage(const QImage& image, int w, int h) const { return allocResizeImage(image, w, h, kImageUp); }
    // Cuts the rectangle (clipped to the image) and stretches it to exactly
    // the target size, with an alpha channel.
    QImage CropImage(const QImage& image, const QRect& rect, const QSize& targetSize) const;

    // JPEG bytes at a quality between 0 and 1 (empty when encoding fails).
    static QByteArray jpegData(const QImage& image, double quality);
};

} // namespace tamblin::platform
