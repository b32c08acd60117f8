/*
 * Draws the gallery screens' images in code, picked by name in galleryImage, and builds the shared
 * buttons, labels, backgrounds and device-dependent sizes. Each image is painted fresh into a
 * transparent pixmap of the requested size, so callers pass the size at which they will show it.
 * The device class comes from platform::Device. It decides the layout names, button sizes and form
 * sheet size, and whether the tall-phone background image is drawn.
 */
#include "gallery/GalleryLook.h"

#include "platform/Device.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tamblin::gallery {

namespace {

// The blue used for the button image and for the community icon.
const QColor kBlue(38, 112, 214);

// A tile's edge is a hairline, never a coloured frame: a frame is how the
// grid shows the selected tile. Whose an item is and whether it is shared
// is said by a small badge in the corner.
void drawTileEdge(QPainter& painter, const QRect& area, const QString& name)
{
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half a pixel so the one-pixel line sits on whole pixels instead of blurring across
    // two.
    painter.drawRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
    const bool own = name.startsWith("borderUserShared");
    // Shared items get only the hairline; own items and unshared items also get a badge.
    if (!own && !name.startsWith("borderNotShared")) {
        return;
    }
    QFont font = painter.font();
    font.setPixelSize(area.width() >= 100 ? 11 : 9);
    font.setBold(true);
    painter.setFont(font);
    const QString text = own ? QStringLiteral("Yours") : QStringLiteral("Not shared");
    const QFontMetrics metrics(font);
    // Sized to the text plus 10 pixels across and 2 down, placed 4 pixels in from the top-left
    // corner.
    const QRect badge(4, 4, metrics.horizontalAdvance(text) + 10, metrics.height() + 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(own ? QColor(232, 140, 20, 230) : QColor(70, 74, 82, 220));
    // A corner radius of half the height rounds the ends into a pill shape.
    painter.drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

void drawThumbnailPlaceholder(QPainter& painter, const QRect& area, bool failed)
{
    painter.fillRect(area, QColor(48, 48, 52));
    // The stroke scales with the tile but is at least 2 pixels: a 96-wide tile gives 4, a 30-wide
    // tile gives 2.
    painter.setPen(QPen(failed ? QColor(220, 90, 70) : QColor(140, 140, 150), std::max(2, area.width() / 24)));
    // The mark fills the middle third; in a 90-pixel square it spans 30 to 60.
    const QRect mark = area.adjusted(area.width() / 3, area.height() / 3, -area.width() / 3, -area.height() / 3);
    if (failed) {
        painter.drawLine(mark.topLeft(), mark.bottomRight());
        painter.drawLine(mark.topRight(), mark.bottomLeft());
    } else {
        painter.drawRect(mark);
        painter.drawLine(mark.topLeft(), mark.bottomRight());
    }
}

} // namespace

QPixmap galleryImage(const QString& name, QSize size)
{
    QPixmap pixmap(size);
    // Transparent, so a border drawn over a thumbnail leaves the picture visible.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area(QPoint(0, 0), size);
    if (name == "GalleryBlueButton") {
        QLinearGradient gradient(0, 0, 0, size.height());
        gradient.setColorAt(0, kBlue.lighter(130));
        gradient.setColorAt(1, kBlue.darker(110));
        painter.setBrush(gradient);
        painter.setPen(kBlue.darker(140));
        painter.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    } else if (name == "GalleryFailedThumbnail" || name == "GalleryMissingThumbnail") {
        drawThumbnailPlaceholder(painter, area, name == "GalleryFailedThumbnail");
    } else if (name.startsWith("border")) {
        drawTileEdge(painter, area, name);
    } else if (name.startsWith("CaptureInfoBG")) {
        QLinearGradient gradient(0, 0, 0, size.height());
        gradient.setColorAt(0, QColor(236, 238, 242));
        gradient.setColorAt(1, QColor(200, 205, 214));
        painter.fillRect(area, gradient);
    } else if (name == "GalleryCommunity") {
        painter.setBrush(kBlue);
        painter.setPen(Qt::NoPen);
        // The outer circles reach 2.75 radii from the centre: 6 radii fit the square.
        const int r = std::min(size.width(), size.height()) / 6;
        const QPoint centre = area.center();
        painter.drawEllipse(centre, r, r);
        painter.drawEllipse(centre + QPoint(-2 * r, r), r * 3 / 4, r * 3 / 4);
        painter.drawEllipse(centre + QPoint(2 * r, r), r * 3 / 4, r * 3 / 4);
        painter.drawEllipse(centre + QPoint(0, -2 * r), r * 3 / 4, r * 3 / 4);
    } else {
        // Any other name gives a plain grey block of the requested size.
        painter.fillRect(area, QColor(120, 120, 120));
    }
    return pixmap;
}

QPushButton* blueButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setMinimumHeight(34);
    button->setStyleSheet("QPushButton { color: white; font-weight: bold; border: 1px solid #1d4f97; border-radius: 11px;"
                          " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5b95e6, stop:1 #2362c0);"
                          " padding: 4px 14px; }"
                          "QPushButton:disabled { color: #d6deea; background: #9aaecb; border-color: #8397b4; }");
    return button;
}

QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    // The object name follows the device class, and phones also get a shorter minimum height.
    button->setObjectName(tabletLayout() ? "UpButton_sm" : "UpButton_23x38");
    button->setMinimumHeight(tabletLayout() ? 28 : 23);
    button->setStyleSheet("QPushButton { color: #1d4f97; border: 1px solid #7f9cc4; border-radius: 6px;"
                          " background: #f4f7fb; padding: 2px 8px; }"
                          "QPushButton:disabled { color: #9aa6b6; }");
    return button;
}

QLabel* messageLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet("font-size: 15px; color: #1f2a38;");
    return label;
}

void paintScreenBackground(QWidget* screen, const QString& tallPhoneImage)
{
    QPainter painter(screen);
    // Tablets, and phones with a screen height below 1136, get flat grey.
    if (!tabletLayout() && platform::Device::shared().screenHeight() >= 1136) {
        painter.drawPixmap(0, 0, galleryImage(tallPhoneImage, screen->size()));
    } else {
        painter.fillRect(screen->rect(), QColor(236, 238, 242));
    }
}

bool tabletLayout() { return platform::Device::shared().isTablet(); }

QSize formSheetSize()
{
    if (tabletLayout()) {
        return QSize(540, 620);
    }
    const platform::Device& device = platform::Device::shared();
    // Phones keep a width of 320; the height is 568 when the screen height is 1136 or more,
    // otherwise 480.
    return QSize(320, device.screenHeight() >= 1136 ? 568 : 480);
}

QString layoutName(const QString& base) { return base + (tabletLayout() ? "_iPad" : "_iPhone"); }

} // namespace tamblin::gallery
