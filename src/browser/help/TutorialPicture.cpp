/*
 * Paints one picture per tutorial page with QPainter, scaled to the widget's size. setPage stores
 * the page and asks for a repaint, and paintEvent picks a drawing by that number. Pages 0 to 2
 * draw the object with one camera ring, with two rings, or beside a sun; any other number,
 * negative ones included, draws a cloud with an upward arrow. Two helpers draw the object box and
 * the dashed ring of camera dots.
 */
#include "browser/help/TutorialPicture.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tamblin::browser::help {

namespace {

const QColor kLine(255, 255, 255, 200);
const QColor kObject(96, 150, 222);
const QColor kCamera(250, 190, 60);

void drawObject(QPainter& painter, QPointF centre, qreal size)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(kObject);
    // Corners are rounded by a fifth of the side, and the square is centred on centre.
    painter.drawRoundedRect(QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size), size / 5, size / 5);
}

// A ring of camera positions round the object, seen a little from above.
void drawRing(QPainter& painter, QPointF centre, qreal rx, qreal ry, int cameras)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kLine, 2, Qt::DashLine));
    painter.drawEllipse(centre, rx, ry);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCamera);
    // Cameras are spaced evenly by angle: with 10 cameras one every 36 degrees, starting at the
    // right-hand end of the ring.
    for (int i = 0; i < cameras; ++i) {
        const qreal angle = 2 * std::numbers::pi * i / cameras;
        painter.drawEllipse(QPointF(centre.x() + rx * std::cos(angle), centre.y() + ry * std::sin(angle)), 5, 5);
    }
}

} // namespace

TutorialPicture::TutorialPicture(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(120);
    // The background stays see-through, so the picture sits on whatever the parent paints behind
    // it.
    setAttribute(Qt::WA_TranslucentBackground);
}

void TutorialPicture::setPage(int page)
{
    m_page = page;
    update();
}

void TutorialPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the smaller of width / 2.4 and height, so the widest drawing, a ring 1.6 units across
    // each side, fits: at 480 by 120, unit is min(200, 120) / 2 = 60 and the ring spans 192
    // pixels.
    const qreal unit = std::min(width() / 2.4, static_cast<qreal>(height())) / 2;
    const QPointF centre(width() / 2.0, height() / 2.0);
    switch (m_page) {
    case 0:
        drawRing(painter, centre, unit * 1.6, unit * 0.55, 10);
        drawObject(painter, centre, unit * 0.7);
        break;
    case 1:
        drawRing(painter, centre + QPointF(0, unit * 0.3), unit * 1.6, unit * 0.45, 10);
        drawObject(painter, centre + QPointF(0, unit * 0.1), unit * 0.7);
        drawRing(painter, centre - QPointF(0, unit * 0.45), unit * 1.3, unit * 0.32, 8);
        break;
    case 2: {
        const QPointF sun = centre + QPointF(-unit * 1.1, -unit * 0.4);
        painter.setPen(QPen(kCamera, 3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 8; ++i) {
            const qreal angle = 2 * std::numbers::pi * i / 8;
            const QPointF direction(std::cos(angle), std::sin(angle));
            painter.drawLine(sun + direction * unit * 0.32, sun + direction * unit * 0.48);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(kCamera);
        painter.drawEllipse(sun, unit * 0.24, unit * 0.24);
        drawObject(painter, centre + QPointF(unit * 0.3, unit * 0.2), unit * 0.8);
        break;
    }
    default: {
        QPainterPath cloud;
        const QPointF c = centre - QPointF(0, unit * 0.25);
        cloud.addEllipse(c + QPointF(-unit * 0.5, unit * 0.1), unit * 0.45, unit * 0.35);
        cloud.addEllipse(c + QPointF(unit * 0.45, unit * 0.1), unit * 0.45, unit * 0.35);
        cloud.addEllipse(c + QPointF(0, -unit * 0.15), unit * 0.55, unit * 0.45);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 60));
        // simplified() merges the three overlapping ellipses into one outline, so the translucent
        // fill is not darkened or cut out where they overlap.
        painter.drawPath(cloud.simplified());
        painter.setPen(QPen(kCamera, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tail = centre + QPointF(0, unit * 0.85);
        const QPointF tip = centre - QPointF(0, unit * 0.15);
        painter.drawLine(tail, tip);
        painter.drawLine(tip, tip + QPointF(-unit * 0.2, unit * 0.2));
        painter.drawLine(tip, tip + QPointF(unit * 0.2, unit * 0.2));
        break;
    }
    }
}

} // namespace tamblin::browser::help
