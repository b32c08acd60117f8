/*
 * Shows a looping slideshow of four captioned stills drawn with QPainter, with Skip and Try a
 * Sample buttons along the bottom. A timer owned by the widget moves to the next frame every 2.5
 * seconds and wraps after the last. showFrame clamps any frame number into range before
 * repainting, and the two callbacks are moved into the button handlers and run on each click.
 */
#include "browser/help/VideoPage.h"

#include "browser/help/HelpStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace tamblin::browser {

namespace {

const std::array<const char*, 4> kCaptions = {
    "Choose an object and walk around it with your device.",
    "Photos are taken as you move; keep the object in view.",
    "The service builds a textured 3D model from your photos.",
    "Turn it, zoom in, share it or publish it to the community.",
};

constexpr int kFrameMs = 2500;

} // namespace

// The frame count follows the caption table, so adding a caption adds a frame.
int VideoPage::frameCount() { return static_cast<int>(kCaptions.size()); }

VideoPage::VideoPage(int orientation, std::function<void()> onClose, std::function<void()> onSample, QWidget* parent)
    : QWidget(parent), m_orientation(orientation), m_timer(new QTimer(this))
{
    help::paintBackdrop(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    QToolButton* skip = help::button(QStringLiteral("Skip"), this);
    QToolButton* sample = help::button(QStringLiteral("Try a Sample"), this);
    row->addWidget(skip);
    row->addStretch(1);
    row->addWidget(sample);
    column->addLayout(row);
    connect(skip, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
    connect(sample, &QToolButton::clicked, this, [onSample = std::move(onSample)] { onSample(); });
    // From frame 3 the next timeout shows (3 + 1) % 4 = 0.
    connect(m_timer, &QTimer::timeout, this, [this] { showFrame((m_frame + 1) % frameCount()); });
    m_timer->start(kFrameMs);
}

void VideoPage::showFrame(int frame)
{
    // A call with 7 shows frame 3 and one with -1 shows frame 0, so paintEvent can index kCaptions
    // without a further check.
    m_frame = std::clamp(frame, 0, frameCount() - 1);
    update();
}

// Each still: the object on a turntable seen from above at an angle, the
// camera a quarter further around the path, and the caption.
void VideoPage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() * 0.42);
    const qreal radius = std::min(width(), height()) * 0.28;
    painter.setPen(QPen(QColor(255, 255, 255, 70), 2, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius * 0.45);
    painter.setPen(Qt::NoPen);
    QLinearGradient statue(centre - QPointF(0, radius * 0.6), centre + QPointF(0, radius * 0.2));
    statue.setColorAt(0, QColor(0xd9, 0xb3, 0x82));
    statue.setColorAt(1, QColor(0x8a, 0x63, 0x3c));
    painter.setBrush(statue);
    painter.drawEllipse(QRectF(centre.x() - radius * 0.22, centre.y() - radius * 0.6, radius * 0.44, radius * 0.8));
    // Each frame moves the camera a quarter turn: frame 0 at π/2 puts it at the bottom of the
    // ellipse, frame 1 at π on the left, frame 2 at the top and frame 3 on the right.
    const double angle = std::numbers::pi * (0.5 + 0.5 * m_frame);
    // The vertical radius is squashed to 0.45 of the horizontal one, matching the dashed path
    // drawn above.
    const QPointF cameraAt(centre.x() + radius * std::cos(angle), centre.y() + radius * 0.45 * std::sin(angle));
    painter.setBrush(QColor(0x17, 0x69, 0xd1));
    painter.drawRoundedRect(QRectF(cameraAt.x() - 18, cameraAt.y() - 12, 36, 24), 5, 5);
    painter.setBrush(Qt::white);
    painter.drawEllipse(cameraAt, 6, 6);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(17);
    painter.setFont(font);
    painter.drawText(QRectF(20, height() * 0.72, width() - 40, 60), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromUtf8(kCaptions[static_cast<std::size_t>(m_frame)]));
}

} // namespace tamblin::browser
