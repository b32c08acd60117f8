/*
 * Draws the capture screen's cancel popup, a dark rounded panel with two picture-backed buttons,
 * and reports how it ended to a delegate. presentFrom places and shows it. A button click runs
 * Home or Restart, which set alreadyTookInAccount before calling the delegate. dismiss hides the
 * popup and calls didCancelPopup only when neither button ran since the last presentFrom, and
 * m_showing makes a repeated dismiss do nothing. StretchableButton paints each button from a named
 * picture, keeping its left edge and stretching one column to the button's width.
 */
#include "capture/CaptureCancelPopOver.h"

#include "capture/CaptureImages.h"

#include <QPainter>
#include <QPainterPath>

namespace tamblin::capture {

StretchableButton::StretchableButton(const QString& text, const QString& imageName, int leftCap, QWidget* parent)
    : QPushButton(text, parent), m_imageName(imageName), m_leftCap(leftCap)
{
}

void StretchableButton::paintEvent(QPaintEvent*)
{
    const QImage image = captureImage(m_imageName);
    QPainter painter(this);
    // captureImage gives a null image for an unknown name; then only the text is drawn.
    if (!image.isNull()) {
        // Left cap as drawn, the column after it stretched, the rest as the right cap.
        const int cap = std::min(m_leftCap, image.width() - 1);
        // With the 40-wide plates and leftCap 12 on a 256-wide button: cap 12, rightCap 27, the
        // middle strip is 256 - 12 - 27 = 217 wide drawn from column 12, and the right cap starts
        // at 229 from source columns 13 to 39.
        const int rightCap = image.width() - cap - 1;
        const int h = height();
        painter.drawImage(QRect(0, 0, cap, h), image, QRect(0, 0, cap, image.height()));
        painter.drawImage(QRect(cap, 0, std::max(0, width() - cap - rightCap), h), image, QRect(cap, 0, 1, image.height()));
        painter.drawImage(QRect(width() - rightCap, 0, rightCap, h), image, QRect(cap + 1, 0, rightCap, image.height()));
    }
    // White text only on pictures whose name starts with "red"; black on the others, grey while
    // disabled.
    const bool dark = m_imageName.startsWith(QLatin1String("red"));
    painter.setPen(isEnabled() ? (dark ? Qt::white : Qt::black) : Qt::gray);
    QFont font = painter.font();
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

CaptureCancelPopOver::CaptureCancelPopOver(QWidget* parent)
    : QWidget(parent)
    , m_buttonBackHome(new StretchableButton(QStringLiteral("Return to Home Screen"), QStringLiteral("redbutton.png"), 12, this))
    , m_buttonRestart(new StretchableButton(QStringLiteral("Restart Capture"), QStringLiteral("whiteButton.png"), 12, this))
{
    setObjectName(QStringLiteral("CaptureCancelPopOver"));
    resize(kWidth, kHeight);
    // 6 + 38 + 4 + 38 leaves 6 below in the 92-pixel panel, with 8 pixels on each side.
    m_buttonBackHome->setGeometry(8, 6, kWidth - 16, 38);
    m_buttonRestart->setGeometry(8, 48, kWidth - 16, 38);
    connect(m_buttonBackHome, &QPushButton::clicked, this, [this] { Home(); });
    connect(m_buttonRestart, &QPushButton::clicked, this, [this] { Restart(); });
    hide();
}

void CaptureCancelPopOver::presentFrom(QPoint anchor)
{
    // Cleared so that a later dismiss reports a cancel unless a button runs in between.
    alreadyTookInAccount = false;
    QWidget* area = parentWidget();
    int x = anchor.x() - kWidth / 2;
    int y = anchor.y() + 4;
    if (area != nullptr) {
        // Anchor x 100 gives x = 100 - 136 = -36, clamped to 4. The std::max keeps the upper bound
        // at least 4 on parents narrower than 280, as std::clamp needs lo <= hi.
        x = std::clamp(x, 4, std::max(4, area->width() - kWidth - 4));
        if (y + kHeight > area->height()) {
            y = anchor.y() - kHeight - 4; // above the anchor when it is at the bottom
        }
    }
    move(x, y);
    m_showing = true;
    show();
    raise();
}

void CaptureCancelPopOver::dismiss()
{
    if (!m_showing) {
        return;
    }
    m_showing = false;
    hide();
    if (!alreadyTookInAccount && m_delegate) {
        m_delegate->didCancelPopup();
    }
    alreadyTookInAccount = false;
}

void CaptureCancelPopOver::Home()
{
    // Home does not hide the popup; a dismiss after it skips didCancelPopup because of this flag.
    alreadyTookInAccount = true;
    if (m_delegate) {
        m_delegate->didPressHome();
    }
}

void CaptureCancelPopOver::Restart()
{
    alreadyTookInAccount = true;
    if (m_delegate) {
        m_delegate->didPressRestart();
    }
}

void CaptureCancelPopOver::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the antialiased one-pixel outline inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(shape, QColor(32, 35, 40, 240));
    painter.setPen(QColor(120, 120, 120));
    painter.drawPath(shape);
}

} // namespace tamblin::capture
