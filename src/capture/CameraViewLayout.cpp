// The screen layouts "CameraView" (tablet) and "CameraView-IPhone"
// (handset), and how they follow the interface orientation.
#include "capture/CameraView.h"

#include "capture/CaptureImages.h"
#include "capture/LiveView.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>

namespace tamblin::capture {
namespace {

// Height of the tablet's bottom toolbar; the strip, the status label and the picture area are all
// placed relative to its top edge (for h = 768 that edge is at 704).
constexpr int kTabletToolbarHeight = 64;
// Height of the handset's top bar; the picture area and the shutter's vertical centring start
// below it.
constexpr int kHandsetBarHeight = 44;

// Shared by every button makeButton creates; the disabled rule greys out Review while it is
// disabled.
const char* kButtonStyle = "QPushButton { color: white; background: rgba(40, 44, 52, 220); border: 1px solid #8a8f98;"
                           " border-radius: 8px; font-weight: bold; font-size: 15px; padding: 4px; }"
                           " QPushButton:disabled { color: #6b7078; border-color: #4a4f57; }";

// Creates a styled button owned by parent, with NoFocus so clicking it never moves keyboard focus
// off the view.
QPushButton* makeButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(QString::fromLatin1(kButtonStyle));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Creates every child widget once; resizeEvent dereferences these pointers, so this must run
// before any layout. Creation order sets the initial stacking, and resizeEvent then re-raises the
// overlays in a fixed order. The final layoutForOrientation call places everything.
void CameraView::buildWidgets()
{
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QWidget#%1 { background: black; }").arg(m_nibName));
    m_liveView = new LiveView(this);
    // Only the last handler is supplied. A touch that ended a drag just finishes the gesture.
    // Otherwise a tablet tap sets exposure and then also ends the touch, and a handset tap only
    // focuses.
    m_liveView->setTouchHandlers({}, {}, [this](const LiveView::Touch& touch) {
        if (m_liveView->m_bDragging) {
            touchesEnded(touch.position, touch.fingers);
            return;
        }
        if (m_env.tablet) {
            tapToExposeIpad(touch.position);
            touchesEnded(touch.position, touch.fingers);
        } else {
            tapToAutoFocus(touch.position);
        }
    });
    m_borderImage = new QLabel(this);
    m_borderImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_errorBorder = new QLabel(this);
    m_errorBorder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_errorBorder->setStyleSheet(QStringLiteral("border: 6px solid #d83a34;"));
    m_errorLabel = new QLabel(this);
    m_errorLabel->setStyleSheet(QStringLiteral("color: white; background: rgba(216, 58, 52, 200); font-weight: bold;"));
    m_errorLabel->setAlignment(Qt::AlignCenter);

    // The 140 px tablet box matches its double-size image, and the 70 px handset box matches the
    // single-size one.
    const int boxSide = m_env.tablet ? 140 : 70;
    m_exposeBox = new QLabel(this);
    m_exposeBox->resize(boxSide, boxSide);
    m_exposeBox->setPixmap(
        QPixmap::fromImage(captureImage(m_env.tablet ? QStringLiteral("FocusPoint_x2") : QStringLiteral("FocusPoint"))));
    m_exposeBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Opacity 0 keeps the focus box invisible until something animates this effect; the box owns
    // the effect.
    m_exposeOpacity = new QGraphicsOpacityEffect(m_exposeBox);
    m_exposeOpacity->setOpacity(0);
    m_exposeBox->setGraphicsEffect(m_exposeOpacity);

    m_stripBackground = new QLabel(this);
    m_stripBackground->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 150);"));
    m_strip = new QScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setStyleSheet(QStringLiteral("background: transparent;"));
    // Has no parent until setWidget, which gives it to the scroll area. It starts 10 px wide, and
    // thumbnails widen it to m_nThvX + 10.
    m_stripContent = new QWidget;
    m_stripContent->resize(10, m_stripHeight);
    m_strip->setWidget(m_stripContent);
    m_imageViewNoPics = new QLabel(QStringLiteral("No pictures yet"), this);
    m_imageViewNoPics->setAlignment(Qt::AlignCenter);
    m_imageViewNoPics->setStyleSheet(QStringLiteral("color: #c8ccd2; font-size: 16px; font-style: italic;"));
    m_imageViewNoPics->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The strip, its background and the empty-strip label stay hidden until ToggleTHV shows them.
    m_strip->hide();
    m_stripBackground->hide();
    m_imageViewNoPics->hide();

    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setStyleSheet(QStringLiteral("QWidget#toolbar { background: rgba(20, 22, 26, 210); }"));
    m_buttonBack = makeButton(QStringLiteral("Back"), m_toolbar);
    m_buttonReview = makeButton(QStringLiteral("Review"), m_toolbar);
    m_buttonThv = makeButton(QString(), m_toolbar);
    // This button's icon is the latest thumbnail (showStripButtonImage): 48 px on a tablet, 32 px
    // on a handset.
    m_buttonThv->setIconSize(QSize(m_env.tablet ? 48 : 32, m_env.tablet ? 48 : 32));
    m_buttonRecord = makeButton(QStringLiteral("Capture"), m_toolbar);
    m_switchAuto = new QCheckBox(QStringLiteral("Auto"), m_toolbar);
    m_switchAuto->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    m_switchAuto->setFocusPolicy(Qt::NoFocus);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: bold; background: transparent;"));
    m_statusLabel->setAlignment(m_env.tablet ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
    m_statusLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // On a handset the image shutter replaces Capture. Capture is still created and connected, so
    // m_buttonRecord is never null, only hidden. m_buttonShutter exists only here, and only the
    // handset layout branch uses it.
    if (!m_env.tablet) {
        m_buttonRecord->hide();
        m_buttonShutter = new QPushButton(this);
        m_buttonShutter->setFlat(true);
        m_buttonShutter->setFocusPolicy(Qt::NoFocus);
        m_buttonShutter->setStyleSheet(QStringLiteral("border: none;"));
        connect(m_buttonShutter, &QPushButton::clicked, this, [this] { takeStillImage(); });
    }
    connect(m_buttonBack, &QPushButton::clicked, this, [this] { GoBack(); });
    connect(m_buttonReview, &QPushButton::clicked, this, [this] { Finish(); });
    connect(m_buttonThv, &QPushButton::clicked, this, [this] { ToggleTHV(); });
    connect(m_buttonRecord, &QPushButton::clicked, this, [this] { recordVideo(); });
    connect(m_switchAuto, &QCheckBox::toggled, this, [this](bool on) { switchValueChanged(on); });
    // Both stay off until the first photo: showStripButtonImage shows the strip button, and Review
    // is enabled when a still finishes.
    m_buttonThv->hide();
    m_buttonReview->setEnabled(false);

    // The popup must exist before the layout call, because resizeEvent asks it whether it is
    // showing.
    m_popup = new CaptureCancelPopOver(this);
    m_popup->setDelegate(this);
    layoutForOrientation();
}

// Only a top-level view picks its own size. A tablet gets 1024x768 and a handset 480x320,
// transposed in portrait (for example, 768x1024). resizeEvent is then called directly, because
// resize() with an unchanged size sends no event and the children would keep stale geometry.
void CameraView::layoutForOrientation()
{
    if (parentWidget() == nullptr) {
        const bool portrait = isPortrait(m_orientation);
        const QSize device = m_env.tablet ? QSize(1024, 768) : QSize(480, 320);
        resize(portrait ? device.transposed() : device);
    }
    resizeEvent(nullptr);
}

// Called by Qt with an event and by this class with nullptr; only a real event is passed to the
// base class. It places every child from the current width and height and m_stripShowing.
void CameraView::resizeEvent(QResizeEvent* event)
{
    if (event != nullptr) {
        QWidget::resizeEvent(event);
    }
    const int w = width();
    const int h = height();
    m_liveView->setGeometry(0, 0, w, h);
    m_borderImage->setGeometry(0, 0, w, h);
    m_errorBorder->setGeometry(0, 0, w, h);
    m_errorLabel->setGeometry(0, h / 2 - 30, w, 60);
    // m_flash is created lazily by flashScreen, so it may not exist yet.
    if (m_flash != nullptr) {
        m_flash->setGeometry(rect());
    }
    if (m_env.tablet) {
        // The tablet bar sits at the bottom and the strip sits directly above it. For h = 768,
        // barTop = 704 and stripTop = 704 - m_stripHeight.
        const int barTop = h - kTabletToolbarHeight;
        m_toolbar->setGeometry(0, barTop, w, kTabletToolbarHeight);
        m_buttonBack->setGeometry(12, 12, 100, 40);
        // Capture and its switch side by side, clear of Review in portrait too.
        m_buttonRecord->setGeometry(w / 2 - 100, 12, 120, 40);
        m_switchAuto->setGeometry(w / 2 + 30, 12, 80, 40);
        // For w = 1024, Capture spans 412–532, Auto 542–622, Review 776–886 and the strip button
        // 900–1012. For portrait w = 768 these become 284–404, 414–494, 520–630 and 644–756, so
        // nothing overlaps.
        m_buttonReview->setGeometry(w - 248, 12, 110, 40);
        m_buttonThv->setGeometry(w - 124, 4, 112, 56);
        const int stripTop = barTop - m_stripHeight;
        m_strip->setGeometry(0, stripTop, w, m_stripHeight);
        m_stripBackground->setGeometry(m_strip->geometry());
        m_imageViewNoPics->setGeometry(m_strip->geometry());
        // The status label stays 40 px above whichever is topmost, the strip when it shows or
        // otherwise the toolbar, right-aligned under the Review and strip buttons.
        m_statusLabel->setGeometry(w - 260, (m_stripShowing ? stripTop : barTop) - 40, 248, 36);
        // The picture stays clear of the strip and the toolbar, so that
        // nothing of it (the overlay's 3D view at its bottom left) hides
        // behind them.
        m_liveView->setPictureArea(QRect(0, 0, w, m_stripShowing ? stripTop : barTop));
    } else {
        // The handset bar is at the top. Portrait and landscape differ only in where the shutter
        // and strip go.
        const bool portrait = isPortrait(m_orientation);
        m_toolbar->setGeometry(0, 0, w, kHandsetBarHeight);
        m_buttonBack->setGeometry(6, 6, 70, 32);
        m_buttonReview->setGeometry(w - 84, 6, 78, 32);
        // The strip button sits just left of Review. With w = 320 it starts at 184, so the status
        // label below gets x 80 and width 100; with w = 480 the width is 260.
        m_buttonThv->setGeometry(w - 136, 2, 48, 40);
        // Hidden on every handset layout, so the switch never appears there even if something
        // shows it.
        m_switchAuto->hide();
        // Between Back and the strip button, which a portrait phone leaves narrow.
        m_statusLabel->setGeometry(80, 4, m_buttonThv->x() - 84, 36);
        QRect shutter;
        QString image;
        if (portrait) {
            // A 302x72 bar centred at the bottom with a 6 px margin. For 320x480 that gives x = 9
            // and top = 402.
            shutter = QRect((w - 302) / 2, h - 72 - 6, 302, 72);
            image = QStringLiteral("iphone_Portrait_button");
        } else {
            // A 72 px column at the right edge, centred below the bar and shortened when the strip
            // shows. For h = 320 it is 258 tall at y = 53, or 164 tall at y = 100, and the up/down
            // image matches.
            const int tall = m_stripShowing ? 164 : 258;
            shutter = QRect(w - 72 - 4, kHandsetBarHeight + (h - kHandsetBarHeight - tall) / 2, 72, tall);
            image
                = m_stripShowing ? QStringLiteral("iphone_Landscape_button_up") : QStringLiteral("iphone_Landscape_button_down");
        }
        m_buttonShutter->setGeometry(shutter);
        m_buttonShutter->setIcon(QIcon(QPixmap::fromImage(captureImage(image))));
        m_buttonShutter->setIconSize(shutter.size());
        // In portrait the strip sits 6 px above the shutter (top 396 - m_stripHeight in the
        // example above). In landscape it lies along the bottom and stops 4 px left of the
        // shutter.
        const QRect strip = portrait ? QRect(0, shutter.top() - 6 - m_stripHeight, w, m_stripHeight)
                                     : QRect(0, h - m_stripHeight, shutter.left() - 4, m_stripHeight);
        m_strip->setGeometry(strip);
        m_stripBackground->setGeometry(strip);
        m_imageViewNoPics->setGeometry(strip);
        // Each later raise() puts its widget above the previous ones. The resulting order from the
        // bottom is shutter, toolbar, status label, strip background, strip, empty-strip label,
        // popup, review.
        m_buttonShutter->raise();
        // Between the top bar and the shutter (and the strip when it shows).
        const int pictureBottom
            = portrait ? (m_stripShowing ? strip.top() : shutter.top()) - 4 : (m_stripShowing ? strip.top() : h);
        const int pictureRight = portrait ? w : shutter.left() - 4;
        m_liveView->setPictureArea(QRect(0, kHandsetBarHeight, pictureRight, pictureBottom - kHandsetBarHeight));
    }
    // Keeps the strip content's height in step with m_stripHeight; its width is managed by the
    // thumbnail code.
    m_stripContent->resize(m_stripContent->width(), m_stripHeight);
    m_toolbar->raise();
    m_statusLabel->raise();
    m_stripBackground->raise();
    m_strip->raise();
    m_imageViewNoPics->raise();
    // The popup is raised only while showing, so a hidden popup never changes the stacking.
    if (m_popup->isShowing()) {
        m_popup->raise();
    }
    // An open review always covers the whole view and is raised last, above every overlay.
    if (CaptureReviewCntrl* review = m_review.data()) {
        review->setGeometry(rect());
        review->raise();
    }
}

// Flips the strip on or off. The empty-strip label shows only with the strip open and no pictures.
// The layout is redone because the tablet status label, the handset shutter size and image, and
// both picture areas depend on m_stripShowing.
void CameraView::ToggleTHV()
{
    m_stripShowing = !m_stripShowing;
    m_strip->setVisible(m_stripShowing);
    m_stripBackground->setVisible(m_stripShowing);
    m_imageViewNoPics->setVisible(m_stripShowing && m_numberOfPictures == 0);
    if (m_popup->isShowing()) {
        m_popup->dismiss();
    }
    resizeEvent(nullptr);
}

} // namespace tamblin::capture
