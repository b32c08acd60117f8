#pragma once

namespace tamblin::capture {

// Interface orientation codes: 1 portrait, 2 portrait upside down, 3
// landscape left, 4 landscape right.
inline bool isPortrait(int orientation) { return orientation == 1 || orientation == 2; }

// The orientation code whose review cell fits a photo of this size: 3
// (landscape) for a wide or square one, 1 (portrait) for a tall one. The
// desktop's camera does not turn with the screen, so a photo is upright as
// it comes and its shape, not the way the screen is held, says how it is
// shown.
int pictureOrientation(int photoWidth, int photoHeight);

struct SizeI {
    int width = 0;
    int height = 0;
    bool operator==(const SizeI&) const = default;
};

struct RectI {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const RectI&) const = default;
};

// How a photo becomes its square strip thumbnail of side S (the strip height
// less 10): scaled to `resize`, an a x b picture of the photo's proportions
// covering S x S, then `crop` is cut out of its middle.
struct ThumbnailGeometry {
    int side = 0; // S
    int a = 0;
    int b = 0;
    SizeI resize; // the w and h handed to the scaling
    RectI crop;
};
ThumbnailGeometry thumbnailGeometry(int stripHeight, int photoWidth, int photoHeight);

// The review image's size: the photo's proportions within 200 x 150 (wide
// photos) or 150 x 200 (tall ones), never stretched.
SizeI reviewImageSize(int photoWidth, int photoHeight);

// The square cut out of the strip thumbnail for "icon.jpg" (side 120 on
// tablet, 73 on handset), before clipping to the thumbnail.
RectI iconRect(const ThumbnailGeometry& thumbnail, int iconSide);

// Where thumbnail n sits in the strip after a re-layout.
RectI stripThumbnailFrame(int n, int side);

struct PointF {
    double x = 0;
    double y = 0;
    bool operator==(const PointF&) const = default;
};

enum class VideoGravity { Resize, ResizeAspect, ResizeAspectFill, Other };

// The camera's point of interest (0..1 each) for a point of a preview of
// size w x h showing a camera whose clean aperture is cw x ch.
PointF convertToPointOfInterest(PointF point, double w, double h, VideoGravity gravity, bool mirrored, double cw, double ch);

// The exposure point of a tap at (x, y) on the tablet's live view: (y/h, 1 - x/w).
PointF tabletExposurePoint(PointF tap, double w, double h);

} // namespace tamblin::capture
