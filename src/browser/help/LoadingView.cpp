/*
 * Draws a spinning wheel of twelve spokes with "Loading..." beneath it. A timer owned by the
 * widget moves the bright spoke on by one every 80 ms and asks for a repaint, and the paint fades
 * each spoke by how far it lags behind the bright one.
 */
#include "browser/help/LoadingView.h"

#include <QPainter>
#include <QTimer>

namespace tamblin::browser {

namespace {
constexpr int kSpokes = 12;
}

LoadingView::LoadingView(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    m_timer->start(80);
}

void LoadingView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x11, 0x15, 0x1a));
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0 - 20);
    for (int i = 0; i < kSpokes; ++i) {
        // How many steps ago spoke i was the bright one, kept non-negative by adding kSpokes: at
        // step 3, spoke 3 has age 0 and alpha 255, spoke 2 age 1 and alpha 237, spoke 4 age 11 and
        // alpha 57.
        const int age = (m_step - i + kSpokes) % kSpokes;
        painter.save();
        painter.translate(centre);
        painter.rotate(360.0 * i / kSpokes);
        painter.setPen(QPen(QColor(255, 255, 255, 255 - age * 18), 5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -14), QPointF(0, -26));
        painter.restore();
    }
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(QRectF(0, centre.y() + 40, width(), 30), Qt::AlignCenter, QStringLiteral("Loading..."));
}

} // namespace tamblin::browser
