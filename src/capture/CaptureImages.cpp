/*
 * Paints the capture screens' named pictures at run time from a fixed table of recipes and caches
 * each one. captureImage drops an optional ".png" and looks the name up in a mutex-guarded static
 * cache. On a miss it finds the recipe of exactly that name, paints it with draw and stores the
 * result. Names without a recipe give a null image and are not cached. draw picks one of six
 * styles by Kind from the recipe's size and colour, and drawText shrinks a label until it fits.
 */
#include "capture/CaptureImages.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>

namespace tamblin::capture {
namespace {

enum class Kind { Marker, Badge, Button, Frame, Shutter, Plate };

// text is read only by the Badge and Button styles; the other kinds carry "".
struct Recipe {
    const char* name;
    const char* text;
    Kind kind;
    int width;
    int height;
    QRgb colour;
};

constexpr QRgb kRed = 0xffd83a34;
constexpr QRgb kBlue = 0xff2f7fe0;
constexpr QRgb kGrey = 0xff4a4f57;
constexpr QRgb kWhite = 0xfff4f4f4;
// kTextMargin is kept on each side of a label; kSmallestText is the size the shrinking stops at.
constexpr int kTextMargin = 6;
constexpr int kSmallestText = 8;

// Every picture the capture, review and popup screens name.
constexpr Recipe kRecipes[] = {
    {"FocusPoint", "", Kind::Marker, 70, 70, 0xffffd640},
    {"FocusPoint_x2", "", Kind::Marker, 140, 140, 0xffffd640},
    {"iPadDelete", "Delete", Kind::Badge, 104, 44, kRed},
    {"iPhoneDelete", "Delete", Kind::Badge, 64, 44, kRed},
    {"Portrait_Selected", "", Kind::Frame, 156, 200, kBlue},
    {"Landscape_Selected", "", Kind::Frame, 200, 156, kBlue},
    {"Portrait_Selected_iPhone", "", Kind::Frame, 118, 150, kBlue},
    {"Landscape_Selected_iPhone", "", Kind::Frame, 150, 118, kBlue},
    {"Portrait_Delete", "Delete", Kind::Button, 75, 44, kRed},
    {"Portrait_Retake", "Retake", Kind::Button, 75, 44, kGrey},
    {"Landscape_Delete", "Delete", Kind::Button, 97, 44, kRed},
    {"Landscape_Retake", "Retake", Kind::Button, 97, 44, kGrey},
    {"Portrait_Delete_iPhone", "Delete", Kind::Button, 56, 47, kRed},
    {"Portrait_Retake_iPhone", "Retake", Kind::Button, 56, 47, kGrey},
    {"Delete", "Delete", Kind::Button, 72, 50, kRed},
    {"Replace", "Replace", Kind::Button, 72, 50, kGrey},
    {"iphone_Portrait_button", "", Kind::Shutter, 302, 72, kGrey},
    {"iphone_Landscape_button_down", "", Kind::Shutter, 72, 258, kGrey},
    {"iphone_Landscape_button_up", "", Kind::Shutter, 72, 164, kGrey},
    {"redbutton", "", Kind::Plate, 40, 44, kRed},
    {"whiteButton", "", Kind::Plate, 40, 44, kWhite},
};

// The text at the size asked for, or smaller until it fits the area with a
// margin on either side: two buttons side by side never read as one word.
void drawText(QPainter& painter, const QRect& area, const QString& text, int pixelSize, QColor colour)
{
    QFont font = painter.font();
    font.setBold(true);
    const int room = area.width() - 2 * kTextMargin;
    // "Portrait_Delete" (75 x 44) starts at min(15, 14) = 14 px with room 75 - 12 = 63, and steps
    // down until the advance fits. If even 8 px is too wide, the loop ends with the font left at
    // 8.
    for (int size = pixelSize; size >= kSmallestText; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) {
            break;
        }
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(area, Qt::AlignCenter, text);
}

QImage draw(const Recipe& recipe)
{
    // Premultiplied ARGB filled transparent, so everything outside the drawn shapes stays
    // see-through.
    QImage image(recipe.width, recipe.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-pixel inset keeps antialiased strokes from being cut at the image edge.
    const QRectF box = QRectF(image.rect()).adjusted(1, 1, -1, -1);
    const QColor colour = QColor::fromRgba(recipe.colour);
    switch (recipe.kind) {
    case Kind::Marker: {
        // A square with ticks toward its centre, the usual focus marker.
        const qreal tick = box.width() * 0.12;
        // The 140-wide double-size marker gets a 3-px pen so it looks the same once shown at half
        // size.
        painter.setPen(QPen(colour, recipe.width >= 140 ? 3 : 2));
        painter.drawRect(box.adjusted(2, 2, -2, -2));
        const QPointF c = box.center();
        painter.drawLine(QPointF(c.x(), box.top() + 2), QPointF(c.x(), box.top() + 2 + tick));
        painter.drawLine(QPointF(c.x(), box.bottom() - 2), QPointF(c.x(), box.bottom() - 2 - tick));
        painter.drawLine(QPointF(box.left() + 2, c.y()), QPointF(box.left() + 2 + tick, c.y()));
        painter.drawLine(QPointF(box.right() - 2, c.y()), QPointF(box.right() - 2 - tick, c.y()));
        break;
    }
    case Kind::Badge:
        // The badge fills the whole image with no rounding, at alpha 215 so the photo shows
        // faintly through.
        painter.fillRect(image.rect(), QColor(colour.red(), colour.green(), colour.blue(), 215));
        drawText(painter, image.rect(), recipe.text, recipe.height / 3, Qt::white);
        break;
    case Kind::Button: {
        QPainterPath shape;
        shape.addRoundedRect(box.adjusted(2, 2, -2, -2), 8, 8);
        painter.fillPath(shape, colour);
        painter.setPen(QPen(QColor(255, 255, 255, 180), 1));
        painter.drawPath(shape);
        // Button labels are capped at 15 px whatever the height.
        drawText(painter, image.rect(), recipe.text, std::min(15, recipe.height / 3), Qt::white);
        break;
    }
    case Kind::Frame: {
        QPainterPath shape;
        shape.addRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
        painter.setPen(QPen(colour, 3));
        painter.drawPath(shape);
        break;
    }
    case Kind::Shutter: {
        QPainterPath shape;
        shape.addRoundedRect(box, 12, 12);
        painter.fillPath(shape, QColor(30, 32, 36, 230));
        painter.setPen(QPen(QColor(200, 200, 200), 1.5));
        painter.drawPath(shape);
        // The camera body in the middle.
        const QPointF c = box.center();
        // The camera glyph's offsets are fixed pixels from the centre, so it is the same size on
        // every shutter recipe.
        const QRectF body(c.x() - 20, c.y() - 13, 40, 28);
        painter.setBrush(QColor(235, 235, 235));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(body, 5, 5);
        painter.drawRect(QRectF(c.x() - 8, c.y() - 18, 16, 6));
        painter.setBrush(QColor(30, 32, 36));
        painter.drawEllipse(c + QPointF(0, 1), 9, 9);
        break;
    }
    case Kind::Plate: {
        QPainterPath shape;
        // Plates are only 40 wide; StretchableButton widens them by repeating the column after its
        // left cap, so the gradient runs top to bottom only.
        shape.addRoundedRect(box, 12, 12);
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0, colour.lighter(125));
        gradient.setColorAt(1, colour.darker(110));
        painter.fillPath(shape, gradient);
        painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
        painter.drawPath(shape);
        break;
    }
    }
    return image;
}

} // namespace

QImage captureImage(const QString& requested)
{
    // Function-local statics are initialised once; the mutex serialises lookups and inserts among
    // concurrent callers.
    static QMutex mutex;
    static QHash<QString, QImage> drawn;
    QString name = requested;
    if (name.endsWith(QLatin1String(".png"))) {
        // "redbutton.png" and "redbutton" therefore share one cache entry and one recipe.
        name.chop(4);
    }
    // The lock is held while painting, so each name is painted at most once even when callers
    // race.
    QMutexLocker lock(&mutex);
    if (const auto found = drawn.constFind(name); found != drawn.constEnd()) {
        return *found;
    }
    for (const Recipe& recipe : kRecipes) {
        if (name == QLatin1String(recipe.name)) {
            // The cached image is returned by value; QImage's implicit sharing makes this cheap.
            return drawn[name] = draw(recipe);
        }
    }
    // An unknown name is not cached, so each request for it scans the table again.
    return {};
}

} // namespace tamblin::capture
