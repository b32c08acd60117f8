/*
 * Pure geometry for the capture screens: the thumbnail scale and centre crop, review image sizes,
 * strip placement, and the mapping of a preview tap to the camera's 0..1 point of interest.
 * Nothing here keeps state.
 */
#include "capture/CaptureGeometry.h"

#include <algorithm>
#include <cmath>

namespace tamblin::capture {

// A square photo counts as landscape (3).
int pictureOrientation(int photoWidth, int photoHeight) { return photoWidth >= photoHeight ? 3 : 1; }

ThumbnailGeometry thumbnailGeometry(int stripHeight, int photoWidth, int photoHeight)
{
    ThumbnailGeometry g;
    g.side = stripHeight - 10;
    const int s = g.side;
    // A non-positive dimension is treated as a square ratio of 1.
    const double e = photoWidth > 0 && photoHeight > 0 ? double(photoWidth) / double(photoHeight) : 1.0;
    g.a = s;
    g.b = int(std::floor(s / e));
    if (g.b < s) {
        // Strip height 110 gives s = 100. A 4000 x 3000 photo (e about 1.333) first gets b = 75,
        // which is below s, so a = 133 and b = 100, and the crop is (16, 0, 100, 100).
        g.a = int(std::floor(s * e));
        g.b = s;
    }
    g.resize = SizeI{g.a, g.b};
    g.crop = RectI{(g.a - s) / 2, (g.b - s) / 2, s, s};
    return g;
}

SizeI reviewImageSize(int photoWidth, int photoHeight)
{
    const bool tall = photoHeight > photoWidth;
    const SizeI box = tall ? SizeI{150, 200} : SizeI{200, 150};
    if (photoWidth <= 0 || photoHeight <= 0) {
        return box;
    }
    // The side that meets the box first decides; the other keeps the proportions.
    const double scale = std::min(double(box.width) / photoWidth, double(box.height) / photoHeight);
    return SizeI{std::max(1, int(std::lround(photoWidth * scale))), std::max(1, int(std::lround(photoHeight * scale)))};
}

RectI iconRect(const ThumbnailGeometry& thumbnail, int iconSide)
{
    return RectI{(thumbnail.a - iconSide) / 2, (thumbnail.b - iconSide) / 2, iconSide, iconSide};
}

// The 2-pixel margin surrounds each thumbnail, and the pitch is side + 10. For n = 2 and side 100
// this gives (228, 3, 104, 104).
RectI stripThumbnailFrame(int n, int side) { return RectI{10 - 2 + n * (side + 10), 3, side + 4, side + 4}; }

PointF convertToPointOfInterest(PointF point, double w, double h, VideoGravity gravity, bool mirrored, double cw, double ch)
{
    double x = point.x;
    const double y = point.y;
    // Mirroring reflects x across the preview width before any mapping.
    if (mirrored) {
        x = w - x;
    }
    if (gravity == VideoGravity::Resize) {
        // The axes swap: preview y becomes the first coordinate, and preview x becomes the second,
        // inverted.
        return {y / h, 1.0 - x / w};
    }
    // Narrow when the preview's w/h is not greater than ch/cw.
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
        // A tap in the letterbox margins, outside the shown picture, falls back to the centre.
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
