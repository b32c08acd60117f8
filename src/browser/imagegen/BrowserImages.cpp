/*
 * Draws the browser's overlay and button images with QPainter onto transparent ARGB images and
 * saves them as PNG files. One static table pairs each file name with a function that draws its
 * image. The name list and the writer both walk that table in the same order, so the names
 * reported match the files written. Thumbnail overlays share a 240 pixel canvas and a 12 pixel
 * border, and small glyph helpers draw inside whatever box and pen the calling template sets up.
 */
#include "BrowserImages.h"

#include "platform/Failure.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace tamblin::imagegen {

namespace {

// Overlays are drawn at twice the tablet's thumbnail side and scaled down
// over the thumbnail.
constexpr int kOverlaySide = 240;
// Width of the coloured frame on status overlays and of the red outline on the delete overlay.
constexpr int kBorder = 12;

QImage transparent(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Filled with transparent first, so only what is painted afterwards covers the thumbnail.
    image.fill(Qt::transparent);
    return image;
}

// A status overlay: a coloured frame around the thumbnail and a badge in the
// top right corner holding the status glyph.
QImage statusOverlay(const QColor& colour, const std::function<void(QPainter&, const QRectF&)>& glyph)
{
    QImage image = transparent(kOverlaySide, kOverlaySide);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    QPainterPath frame;
    frame.addRect(0, 0, kOverlaySide, kOverlaySide);
    frame.addRect(kBorder, kBorder, kOverlaySide - 2 * kBorder, kOverlaySide - 2 * kBorder);
    // The outer and inner squares under the odd-even rule leave the middle unfilled: with a 240
    // side and a 12 border, only a 12 pixel band round the edge is coloured.
    frame.setFillRule(Qt::OddEvenFill);
    painter.drawPath(frame);
    // A 76 pixel badge whose right edge is 16 pixels in from the canvas edge (240 - 92 + 76 =
    // 224); a dark circle 4 pixels larger on each side is drawn first as its shadow.
    const QRectF badge(kOverlaySide - 92, 16, 76, 76);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawEllipse(badge.adjusted(-4, -4, 4, 4));
    painter.setBrush(colour);
    painter.drawEllipse(badge);
    painter.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The glyph gets the badge inset by 18 on every side, a 40 pixel square, drawn with the white
    // 8 pixel round-capped pen set just above.
    glyph(painter, badge.adjusted(18, 18, -18, -18));
    return image;
}

void arrow(QPainter& painter, const QRectF& box, bool up)
{
    const qreal cx = box.center().x();
    const qreal tip = up ? box.top() : box.bottom();
    const qreal tail = up ? box.bottom() : box.top();
    // The two strokes of the head meet at the tip and reach back 45% of the box height along the
    // shaft.
    const qreal head = up ? box.top() + box.height() * 0.45 : box.bottom() - box.height() * 0.45;
    painter.drawLine(QPointF(cx, tail), QPointF(cx, tip));
    painter.drawPolyline(QPolygonF({QPointF(box.left(), head), QPointF(cx, tip), QPointF(box.right(), head)}));
}

void hourglass(QPainter& painter, const QRectF& box)
{
    // Joining the corners in the order top-left, top-right, bottom-left, bottom-right makes the
    // edges cross in the middle, giving two triangles point to point.
    painter.drawPolygon(QPolygonF({box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}));
}

void exclamation(QPainter& painter, const QRectF& box)
{
    const qreal cx = box.center().x();
    painter.drawLine(QPointF(cx, box.top()), QPointF(cx, box.top() + box.height() * 0.62));
    // With the round-capped pen the point shows as a dot below the stroke, which stops at 62% of
    // the box height.
    painter.drawPoint(QPointF(cx, box.bottom()));
}

void tick(QPainter& painter, const QRectF& box)
{
    painter.drawPolyline(
        QPolygonF({QPointF(box.left(), box.center().y()), QPointF(box.left() + box.width() * 0.38, box.bottom() - 4),
                   QPointF(box.right(), box.top() + 4)}));
}

void cross(QPainter& painter, const QRectF& box)
{
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
}

// The selection overlay of delete mode: the whole thumbnail dimmed in red
// with a cross in the middle.
QImage deleteOverlay()
{
    QImage image = transparent(kOverlaySide, kOverlaySide);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), QColor(190, 20, 20, 110));
    painter.setPen(QPen(QColor(220, 30, 30), kBorder));
    // The rectangle sits half the pen width in from the edge, so the whole 12 pixel stroke lands
    // inside the canvas.
    painter.drawRect(QRectF(kBorder / 2.0, kBorder / 2.0, kOverlaySide - kBorder, kOverlaySide - kBorder));
    // Centred on the canvas (70 + 100 / 2 = 120); the cross fills the middle 40 pixels of it.
    const QRectF badge(70, 70, 100, 100);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 30, 30));
    painter.drawEllipse(badge);
    painter.setPen(QPen(Qt::white, 12, Qt::SolidLine, Qt::RoundCap));
    cross(painter, badge.adjusted(30, 30, -30, -30));
    return image;
}

// The origin badge: a small corner triangle, blue for the user's own
// captures, grey for the rest.
QImage originBadge(const QColor& colour)
{
    QImage image = transparent(kOverlaySide, kOverlaySide);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(QPolygonF({QPointF(0, kOverlaySide), QPointF(0, kOverlaySide - 56), QPointF(56, kOverlaySide)}));
    return image;
}

// The big round capture button and its states.
QImage bigButton(const QColor& colour, const std::function<void(QPainter&, const QRectF&)>& glyph)
{
    constexpr int side = 200;
    QImage image = transparent(side, side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    // The shadow circle is drawn first, slightly larger and lower than the face, so it shows as a
    // dark rim mostly below the button.
    painter.drawEllipse(QRectF(6, 10, side - 12, side - 12));
    QRadialGradient fill(QPointF(side * 0.4, side * 0.35), side * 0.6);
    fill.setColorAt(0, colour.lighter(135));
    fill.setColorAt(1, colour.darker(115));
    painter.setBrush(fill);
    painter.setPen(QPen(Qt::white, 8));
    painter.drawEllipse(QRectF(8, 6, side - 16, side - 16));
    painter.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The glyph box is inset 55 on each side, a 90 pixel square in the 200 pixel button.
    glyph(painter, QRectF(55, 55, side - 110, side - 110));
    return image;
}

void camera(QPainter& painter, const QRectF& box)
{
    const QRectF body(box.left(), box.top() + box.height() * 0.22, box.width(), box.height() * 0.66);
    painter.drawRoundedRect(body, 10, 10);
    painter.drawEllipse(body.center(), body.height() * 0.28, body.height() * 0.28);
    // These three strokes form the raised hump on top of the body, from 14 left of centre to 18
    // right of it.
    painter.drawLine(QPointF(box.center().x() - 14, body.top()), QPointF(box.center().x() - 6, box.top() + 4));
    painter.drawLine(QPointF(box.center().x() - 6, box.top() + 4), QPointF(box.center().x() + 10, box.top() + 4));
    painter.drawLine(QPointF(box.center().x() + 10, box.top() + 4), QPointF(box.center().x() + 18, body.top()));
}

// The phone's sign-in button: a person, green when signed in.
QImage person(const QColor& colour)
{
    constexpr int side = 64;
    QImage image = transparent(side, side);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(22, 8, 20, 20));
    // Angles are in sixteenths of a degree, so 180 * 16 is a half turn: the upper half of the 40
    // by 44 box, shoulders beneath the head.
    painter.drawChord(QRectF(12, 32, 40, 44), 0, 180 * 16);
    return image;
}

struct Drawn {
    const char* name;
    std::function<QImage()> draw;
};

const std::vector<Drawn>& images()
{
    // Built on the first call and kept from then on; the order here is the order in which files
    // are written and names listed.
    static const std::vector<Drawn> list = {
        {"frame_overlay_uploading_iphone.png",
         [] { return statusOverlay(QColor(40, 120, 230), [](QPainter& p, const QRectF& b) { arrow(p, b, true); }); }},
        {"frame_overlay_complete_iphone.png",
         [] { return statusOverlay(QColor(40, 170, 70), [](QPainter& p, const QRectF& b) { arrow(p, b, false); }); }},
        {"frame_overlay_processing_iphone.png",
         [] { return statusOverlay(QColor(240, 160, 20), [](QPainter& p, const QRectF& b) { hourglass(p, b); }); }},
        {"frame_overlay_failure_iphone.png",
         [] { return statusOverlay(QColor(210, 30, 30), [](QPainter& p, const QRectF& b) { exclamation(p, b); }); }},
        {"frame_overlay_downloaded_iphone.png",
         [] { return statusOverlay(QColor(120, 120, 120), [](QPainter& p, const QRectF& b) { tick(p, b); }); }},
        {"frame_overlay_delete_iphone.png", [] { return deleteOverlay(); }},
        {"frame_overlay_iPad_UserCreated.png", [] { return originBadge(QColor(30, 140, 255)); }},
        // Samples carry their name along the bottom edge instead of a mark nobody could read.
        {"frame_overlay_iPad_NonUserCreated.png", [] { return transparent(kOverlaySide, kOverlaySide); }},
        {"GalleryBigButton.png", [] { return bigButton(QColor(225, 70, 40), camera); }},
        {"GalleryUpdate.png",
         [] { return bigButton(QColor(120, 120, 130), [](QPainter& p, const QRectF& b) { arrow(p, b, false); }); }},
        {"GalleryReadyToProcess.png",
         [] { return bigButton(QColor(40, 170, 70), [](QPainter& p, const QRectF& b) { arrow(p, b, true); }); }},
        {"GalleryProcessing.png", [] { return bigButton(QColor(240, 160, 20), hourglass); }},
        {"GallerySignedIn.png", [] { return person(QColor(60, 200, 90)); }},
        {"GallerySignedOut.png", [] { return person(QColor(170, 170, 170)); }},
    };
    return list;
}

} // namespace

QStringList browserImageNames()
{
    QStringList names;
    for (const Drawn& image : images()) {
        names << QString::fromLatin1(image.name);
    }
    return names;
}

bool writeBrowserImages(const QString& folder, std::string* error)
{
    if (!QDir().mkpath(folder)) {
        // Nothing is drawn if the folder cannot be created; the result of platform::fail is
        // answered directly.
        return platform::fail(error, "cannot create " + folder.toStdString());
    }
    for (const Drawn& image : images()) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(image.name));
        // Each image is drawn only when its turn comes and saved at once; the first failed save
        // stops the loop, leaving the files before it already written.
        if (!image.draw().save(path, "PNG")) {
            return platform::fail(error, "cannot write " + path.toStdString());
        }
    }
    return true;
}

} // namespace tamblin::imagegen
