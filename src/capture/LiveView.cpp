#include "capture/LiveView.h"

#include <QMouseEvent>
#include <QPainter>

namespace tamblin::capture {

LiveView::LiveView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void LiveView::showImage(QImage image)
{
    m_image = std::move(image);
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
    if (m_image.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else if (m_aspectFill) {
        const QSize filled = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(), filled.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    } else {
        painter.drawImage(rect(), m_image);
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
    if (m_ended) {
        m_ended({event->position().toPoint(), 1});
    }
    m_bDragging = false;
}

} // namespace tamblin::capture
