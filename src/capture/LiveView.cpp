/*
 * Shows a camera picture letterboxed in black, draws tracked corners over it and forwards mouse
 * presses, moves and releases to handlers the caller supplies. showImage, setPictureArea and
 * setCorners each store state and schedule a repaint. paintEvent then places the picture through
 * pictureRect and scales the corners from their own picture size onto it. Every Touch sent reports
 * one finger.
 */
#include "capture/LiveView.h"

#include <QMouseEvent>
#include <QPainter>

namespace tamblin::capture {

// With opaque paint events Qt skips clearing the background, so paintEvent fills the whole view
// black first.
LiveView::LiveView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void LiveView::showImage(QImage image)
{
    m_image = std::move(image);
    update();
}

void LiveView::setPictureArea(QRect area)
{
    m_pictureArea = area;
    update();
}

QRect LiveView::pictureRect() const
{
    const QRect area = m_pictureArea.isValid() ? m_pictureArea : rect();
    if (m_image.isNull() || area.isEmpty()) {
        return area;
    }
    // A 1920x1080 image in an 800x600 area fits to 800x450 and is offset 75 pixels down.
    const QSize fitted = m_image.size().scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2, fitted.width(),
                 fitted.height());
}

void LiveView::setCorners(std::vector<Corner> corners, QSize pictureSize)
{
    m_corners = std::move(corners);
    m_cornersPictureSize = pictureSize;
    update();
}

void LiveView::setTouchHandlers(TouchHandler began, TouchHandler moved, TouchHandler ended)
{
    m_began = std::move(began);
    m_moved = std::move(moved);
    m_ended = std::move(ended);
}

void LiveView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull()) {
        return;
    }
    const QRect target = pictureRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
    if (m_corners.empty() || m_cornersPictureSize.isEmpty()) {
        return;
    }
    // A dark ring under a bright one: visible on light and dark surfaces alike.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Corners given for a 1920-wide picture that is drawn 800 wide scale by 800/1920 ≈ 0.417, so a
    // corner at x = 960 lands 400 pixels into the target.
    const double sx = double(target.width()) / m_cornersPictureSize.width();
    const double sy = double(target.height()) / m_cornersPictureSize.height();
    for (const Corner& corner : m_corners) {
        const QPointF at(target.x() + corner.position.x() * sx, target.y() + corner.position.y() * sy);
        painter.setPen(QPen(QColor(0, 0, 0, 160), 4));
        painter.drawEllipse(at, kCornerRadius, kCornerRadius);
        painter.setPen(QPen(corner.colour, 2));
        painter.drawEllipse(at, kCornerRadius, kCornerRadius);
    }
}

void LiveView::mousePressEvent(QMouseEvent* event)
{
    m_pressedAt = event->position().toPoint();
    if (m_began) {
        m_began({m_pressedAt, 1});
    }
}

void LiveView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // A few pixels of jitter still count as a tap.
    if ((at - m_pressedAt).manhattanLength() > 8) {
        m_bDragging = true;
    }
    if (m_moved) {
        m_moved({at, 1});
    }
}

void LiveView::mouseReleaseEvent(QMouseEvent* event)
{
    // The ended handler runs before the flag is cleared, so it can still read whether this touch
    // dragged.
    if (m_ended) {
        m_ended({event->position().toPoint(), 1});
    }
    m_bDragging = false;
}

} // namespace tamblin::capture
