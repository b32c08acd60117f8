#include "capture/CaptureGeometry.h"

#include <cmath>

namespace tamblin::capture {

int imageOrientationCode(int interfaceOrientation)
{
    switch (interfaceOrientation) {
    case 4:
        return 1;
    case 1:
        return 3;
    case 2:
        return 2;
    default:
        return 0;
    }
}

ThumbnailGeometry thumbnailGeometry(int stripHeight, int photoWidth, int photoHeight, int interfaceOrientation)
{
    ThumbnailGeometry g;
    g.side = stripHeight - 10;
    const int s = g.side;
    double e = photoHeight > 0 ? double(photoWidth) / double(photoHeight) : 1.0;
    if (isPortrait(interfaceOrientation) && e > 0) {
        e = 1.0 / e;
    }
    g.a = s;
    g.b = int(std::floor(s / e));
    if (g.b < s) {
        g.a = int(std::floor(s * e));
        g.b = s;
    }
    g.resize = isPortrait(interfaceOrientation) ? SizeI{g.b, g.a} : SizeI{g.a, g.b};
    g.crop = RectI{(g.a - s) / 2, (g.b - s) / 2, s, s};
    return g;
}

SizeI reviewImageSize(int interfaceOrientation) { return isPortrait(interfaceOrientation) ? SizeI{150, 200} : SizeI{200, 150}; }

RectI iconRect(const ThumbnailGeometry& thumbnail, int iconSide)
{
    return RectI{(thumbnail.a - iconSide) / 2, (thumbnail.b - iconSide) / 2, iconSide, iconSide};
}

RectI stripThumbnailFrame(int n, int side) { return RectI{10 - 2 + n * (side + 10), 3, side + 4, side + 4}; }

PointF convertToPointOfInterest(PointF point, double w, double h, VideoGravity gravity, bool mirrored, double cw, double ch)
{
    double x = point.x;
    const double y = point.y;
    if (mirrored) {
        x = w - x;
    }
    if (gravity == VideoGravity::Resize) {
        return {y / h, 1.0 - x / w};
    }
    const bool narrow = !(w / h > ch / cw);
    switch (gravity) {
    case VideoGravity::ResizeAspect:
        if (narrow) {
            const double shown = w * cw / ch;
            const double margin = (h - shown) / 2;
            if (y >= margin && y <= shown + margin) {
                return {(y - margin) / shown, 1.0 - x / w};
            }
        } else {
            const double shown = h * ch / cw;
            const double margin = (w - shown) / 2;
            if (x >= margin && x <= shown + margin) {
                return {y / h, 1.0 - (x - margin) / shown};
            }
        }
        return {0.5, 0.5};
    case VideoGravity::ResizeAspectFill:
        if (narrow) {
            const double shown = ch * h / cw;
            return {y / h, 1.0 - (x + (shown - w) / 2) / shown};
        } else {
            const double shown = cw * w / ch;
            return {(y + (shown - h) / 2) / shown, (w - x) / w};
        }
    default:
        return {0.5, 0.5};
    }
}

PointF tabletExposurePoint(PointF tap, double w, double h) { return {tap.y / h, 1.0 - tap.x / w}; }

} // namespace tamblin::capture
