/*
 * A square project thumbnail. It paints its icon cropped to the centre and stacks label layers
 * over it: creator badge, status overlay, progress bar, status text, the tap-to-process band,
 * title and delete highlight. UpdateStatus turns a project status into a ThumbStatusDisplay and
 * shows or hides those layers from it. Mouse input becomes tap, long-tap, move and tracking calls
 * on the delegate, and a drag ends by animating back to the home rectangle.
 */
#include "browser/ThumbImageView.h"

#include "browser/BrowserImage.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <cmath>

namespace tamblin::browser {

namespace {

// The distance in pixels the pointer must move away from the press before the gesture counts as a
// drag. Crossing it also cancels the long press.
constexpr int kDragDistance = 10;
// A press held this long (500 ms) without turning into a drag fires longTap().
constexpr int kLongPressMs = 500;

// The band's font: 13 pixels, or smaller (down to 7) until `text` fits in
// `width` pixels, as on a phone's small thumbnails.
QFont bandFont(QFont font, const QString& text, int width)
{
    // Shrinks one pixel at a time: if the text overflows at 13 it tries 12, then 11, and so on. It
    // stops at 7 even if the text still overflows.
    int pixels = 13;
    font.setPixelSize(pixels);
    while (pixels > 7 && QFontMetrics(font).horizontalAdvance(text) > width) {
        font.setPixelSize(--pixels);
    }
    return font;
}

} // namespace

ThumbImageView::ThumbImageView(const QImage& icon, int side, bool tablet, QWidget* parent)
    : QWidget(parent), m_side(side), m_longPress(new QTimer(this))
{
    resize(side, side);
    if (!icon.isNull()) {
        // Expanding keeps the aspect ratio while covering the whole square, and paintEvent crops
        // the overflow. For example, a 200x100 icon with side 100 becomes 200x100.
        m_icon = icon.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    }
    // paintEvent fills the whole rectangle black, so Qt does not need to erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const int inner = side - 8;

    // Sibling widgets created later are drawn above earlier ones, so the creation order here is
    // the stacking order. The creator badge is at the bottom and the status overlay above it; the
    // progress bar, status label and band come next, and the highlight ends on top.
    m_overlayViewUSerCreated = imageLayer(m_strPicMyNookCreation);
    m_overlayView = imageLayer(m_strPicUploading);
    m_overlayName = m_strPicUploading;

    m_progressView = new QProgressBar(this);
    // The range 0 to 1000 lets UpdateProgress store the fraction in thousandths.
    m_progressView->setRange(0, 1000);
    m_progressView->setTextVisible(false);
    // Placement for side 100 (inner 92) on a phone is QRect(6, 80, 88, 20).
    m_progressView->setGeometry(tablet ? QRect(16, inner - 19, inner - 24, 20) : QRect(6, inner - 12, inner - 4, 20));
    m_progressView->setValue(0);
    m_progressView->hide();

    m_statusLabel = new QLabel(this);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: bold;"));
    m_statusLabel->setGeometry(tablet ? QRect(26, inner - 30, inner - 36, 25) : QRect(10, inner / 2 + 12, inner - 20, 25));
    m_statusLabel->hide();

    // The band's geometry for side 100 is (6, 69, 88, 25).
    const QRect band(6, inner - 23, inner - 4, 25);
    m_tapToProcessView = new QLabel(this);
    m_tapToProcessView->setGeometry(band);
    m_tapToProcessView->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 70%);"));
    m_tapToProcessView->hide();
    m_tapToProcessLabel = new QLabel(QStringLiteral("Tap to Process"), this);
    m_tapToProcessLabel->setGeometry(band);
    m_tapToProcessLabel->setAlignment(Qt::AlignCenter);
    m_tapToProcessLabel->setFont(bandFont(m_tapToProcessLabel->font(), m_tapToProcessLabel->text(), band.width() - 4));
    m_tapToProcessLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_tapToProcessLabel->hide();

    // Created last, so it covers every layer above; it stays hidden until toggled in delete mode.
    m_highlightView = imageLayer(m_strPicDelete);
    m_highlightView->hide();

    // Single-shot: a press starts it, and a drag or a release stops it.
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(kLongPressMs);
    connect(m_longPress, &QTimer::timeout, this, [this] { longTap(); });
}

void ThumbImageView::setTitle(const QString& title)
{
    if (!m_titleLabel) {
        // The title label is created on the first call only. Being the newest child, it would
        // cover the highlight, which is why the highlight is raised again below.
        const int inner = m_side - 8;
        m_titleLabel = new QLabel(this);
        m_titleLabel->setGeometry(0, inner - 14, m_side, 22);
        m_titleLabel->setAlignment(Qt::AlignCenter);
        // Plain text, so a title that contains markup is shown as typed.
        m_titleLabel->setTextFormat(Qt::PlainText);
        // Clicks on the title pass through to the thumbnail; imageLayer sets the same attribute
        // for the same reason.
        m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_titleLabel->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 55%); padding: 0 4px;"));
    }
    // The font first shrinks to fit the room; text that still does not fit is cut with an
    // ellipsis, and the full title goes into the tooltip. An empty title hides the label.
    const int room = m_titleLabel->width() - 8;
    m_titleLabel->setFont(bandFont(m_titleLabel->font(), title, room));
    m_titleLabel->setText(QFontMetrics(m_titleLabel->font()).elidedText(title, Qt::ElideRight, room));
    m_titleLabel->setToolTip(title);
    m_titleLabel->setVisible(!title.isEmpty());
    // Under the delete mode's overlay, which marks the whole thumbnail.
    m_highlightView->raise();
}

QLabel* ThumbImageView::imageLayer(const QString& imageName)
{
    auto* layer = new QLabel(this);
    layer->setGeometry(0, 0, m_side, m_side);
    layer->setScaledContents(true);
    layer->setPixmap(browserImage(imageName));
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return layer;
}

void ThumbImageView::setOverlay(const QString& imageName)
{
    m_overlayName = imageName;
    if (imageName.isEmpty()) {
        // An empty name clears the picture but keeps the layer in place for the next overlay.
        m_overlayView->clear();
    } else {
        m_overlayView->setPixmap(browserImage(imageName));
    }
}

void ThumbImageView::UpdateStatus(const std::string& status, const std::string& progress, double fraction,
                                  const std::string& lastText, bool busy)
{
    using Overlay = ThumbStatusDisplay::Overlay;
    using Band = ThumbStatusDisplay::Band;
    projectStatus = status;
    // forStatus decides everything shown below. Keep values leave their part untouched, so only
    // what the status changes is redrawn.
    const ThumbStatusDisplay shown = ThumbStatusDisplay::forStatus(status, progress, lastText, busy);
    switch (shown.overlay) {
    case Overlay::Keep:
        break;
    case Overlay::None:
        setOverlay({});
        break;
    case Overlay::Uploading:
        setOverlay(m_strPicUploading);
        break;
    case Overlay::Complete:
        setOverlay(m_strPicCompleted);
        break;
    case Overlay::Processing:
        setOverlay(m_strPicProcessing);
        break;
    case Overlay::Failure:
        setOverlay(m_strPicFailed);
        break;
    }
    // An unset optional leaves the bar's visibility and value as they are. The value is refreshed
    // only when the bar is shown.
    if (shown.progressShown) {
        m_progressView->setVisible(*shown.progressShown);
        if (*shown.progressShown) {
            UpdateProgress(fraction);
        }
    }
    m_statusLabel->setVisible(shown.labelShown);
    if (shown.labelShown) {
        m_statusLabel->setText(QString::fromStdString(shown.label));
    }
    if (shown.band != Band::Keep) {
        const bool bandShown = shown.band == Band::TapToProcess;
        m_tapToProcessView->setVisible(bandShown);
        m_tapToProcessLabel->setVisible(bandShown);
        // Any band value other than Keep or TapToProcess hides the band. HiddenLabelEmptied also
        // clears the status text.
        if (shown.band == Band::HiddenLabelEmptied) {
            m_statusLabel->clear();
        }
    }
    if (shown.supressLater) {
        // The timer has this widget as its context, so it never fires after the widget is deleted.
        // Each such update schedules its own call two seconds later.
        QTimer::singleShot(2000, this, [this] { SupressProgress(); });
    }
    // Sets the creator badge picture again from the stored flag.
    SetIsFromUser(m_bIsFromUser);
    update();
}

void ThumbImageView::UpdateProgress(double fraction)
{
    // The fraction is clamped to 0..1 and rounded to thousandths: 0.4567 becomes 456.7, which
    // rounds to 457.
    m_progressView->setValue(static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
}

void ThumbImageView::SupressProgress()
{
    // Rewrites the current status text through supressedLabel, going through std::string and back.
    m_statusLabel->setText(QString::fromStdString(supressedLabel(m_statusLabel->text().toStdString())));
}

void ThumbImageView::SetIsFromUser(bool fromUser)
{
    m_bIsFromUser = fromUser;
    m_overlayViewUSerCreated->setPixmap(browserImage(fromUser ? m_strPicUserCreation : m_strPicMyNookCreation));
}

void ThumbImageView::SetEditState(bool editing)
{
    // Leaving edit mode hides the highlight; entering it shows nothing until a thumbnail is
    // toggled.
    m_editing = editing;
    if (!editing) {
        m_highlightView->hide();
    }
}

void ThumbImageView::ToggleHightlight()
{
    // Flips the visibility, and the raise keeps the highlight above a title label created later.
    m_highlightView->setVisible(m_highlightView->isHidden());
    m_highlightView->raise();
}

void ThumbImageView::goHome()
{
    const QPoint offset = home.topLeft() - pos();
    const double distance = std::hypot(offset.x(), offset.y());
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    // The duration is 100 ms plus 1 ms per pixel of distance: 300 pixels away gives (0.1 + 0.3) *
    // 1000 = 400 ms. The animation ends at home, both position and size, and deletes itself when
    // it stops.
    animation->setDuration(static_cast<int>(std::lround((0.1 + 0.001 * distance) * 1000)));
    animation->setEndValue(home);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ThumbImageView::moveByOffset(const QPoint& offset) { move(pos() + offset); }

void ThumbImageView::longTap()
{
    // Setting this flag stops the coming release from also reporting a tap.
    m_longPressed = true;
    if (delegate) {
        delegate->thumbImageViewWasLongTapped(*this);
    }
}

void ThumbImageView::mousePressEvent(QMouseEvent* event)
{
    // The press point is in this widget's coordinates. Every flag is reset here, so each press
    // starts a new gesture.
    m_touchLocation = event->position().toPoint();
    m_tracking = true;
    m_dragging = false;
    m_longPressed = false;
    m_longPress->start();
    if (delegate) {
        delegate->thumbImageViewStartedTracking(*this);
    }
}

void ThumbImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking) {
        return;
    }
    const QPoint moved = event->position().toPoint() - m_touchLocation;
    // The movement is measured from the press point. For example, (6, 8) is exactly 10 and stays a
    // tap, while (7, 8) is about 10.6 and becomes a drag. Once dragging starts, the gesture stays
    // a drag until release.
    if (!m_dragging && std::hypot(moved.x(), moved.y()) > kDragDistance) {
        m_dragging = true;
        m_longPress->stop();
    }
    if (m_dragging && delegate) {
        delegate->thumbImageViewMoved(*this);
    }
}

void ThumbImageView::mouseReleaseEvent(QMouseEvent* event)
{
    (void)event;
    // A release without a matching press is ignored.
    if (!m_tracking) {
        return;
    }
    m_tracking = false;
    m_longPress->stop();
    // The delegate may rebuild the grid and delete this thumbnail.
    QPointer<ThumbImageView> alive(this);
    // A drag ends by animating home, with no tap. A release after a long tap reports neither a tap
    // nor a drag.
    if (m_dragging) {
        goHome();
        m_dragging = false;
    } else if (!m_longPressed && delegate) {
        delegate->thumbImageViewWasTapped(*this);
    }
    // StoppedTracking is sent only if the thumbnail still exists after the tap callback.
    if (alive && delegate) {
        delegate->thumbImageViewStoppedTracking(*this);
    }
}

void ThumbImageView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_icon.isNull()) {
        // Draws the centre of the icon: a 150x100 icon on a 100x100 widget uses source rectangle
        // (25, 0, 100, 100).
        const QRect source((m_icon.width() - width()) / 2, (m_icon.height() - height()) / 2, width(), height());
        painter.drawImage(rect(), m_icon, source);
    }
}

} // namespace tamblin::browser
