/*
 * Chooses between phone and tablet layouts for the main view and holds the pieces both share.
 * mainTamblinViewLayout answers a pair of build and place functions. buildCommon creates the
 * shared widgets into the outlets, and placeCommon sets their geometry for a given size, toolbar
 * height and capture button side. The gallery, the delete toolbar, the empty hint and the loading
 * indicator start hidden and are only given positions here.
 */
#include "browser/MainTamblinViewLayout.h"
#include "browser/ProgramStyle.h"
#include "browser/SegmentedControl.h"

#include <algorithm>

namespace tamblin::browser {

void buildMainTamblinViewTablet(MainTamblinViewOutlets& outlets, QWidget* view);
void placeMainTamblinViewTablet(MainTamblinViewOutlets& outlets, QSize size);
void buildMainTamblinViewPhone(MainTamblinViewOutlets& outlets, QWidget* view);
void placeMainTamblinViewPhone(MainTamblinViewOutlets& outlets, QSize size);

MainTamblinViewLayout mainTamblinViewLayout(const std::string& name)
{
    // Only this exact name picks the phone layout; every other name falls back to the tablet one.
    if (name == "MainTamblinView-Iphone") {
        return {buildMainTamblinViewPhone, placeMainTamblinViewPhone};
    }
    return {buildMainTamblinViewTablet, placeMainTamblinViewTablet};
}

namespace layout {

QWidget* toolbar(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("toolbar"));
    // WA_StyledBackground lets the style sheet's gradient paint a plain QWidget, and the #toolbar
    // selector keeps the gradient off its children.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#toolbar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                      "stop:0 #4a515b, stop:1 #2b3037); border-bottom: 1px solid #15181c; }"));
    return bar;
}

QToolButton* barButton(const QString& title, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; background: #3a3f47; border: 1px solid #9aa3ad; "
                                         "border-radius: 5px; padding: 2px 10px; } QToolButton:disabled { color: #7d848c; "
                                         "border-color: #5a6068; } QToolButton:pressed { background: #9aa3ad; }"));
    return button;
}

void buildCommon(MainTamblinViewOutlets& outlets, QWidget* view)
{
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x23, 0x28));
    view->setPalette(palette);
    view->setStyleSheet(programStyleSheet());

    outlets.m_thumbScrollView = new QScrollArea(view);
    outlets.m_thumbScrollView->setFrameShape(QFrame::NoFrame);
    outlets.m_thumbScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outlets.m_thumbScrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent because setWidget below hands it to the scroll area.
    outlets.thumbContent = new QWidget;
    outlets.thumbContent->setStyleSheet(QStringLiteral("background: transparent;"));
    outlets.m_thumbScrollView->setWidget(outlets.thumbContent);
    // With the viewport not filling its background, the view's dark palette shows through behind
    // the thumbnails.
    outlets.m_thumbScrollView->viewport()->setAutoFillBackground(false);
    outlets.emptyHint = new QLabel(outlets.m_thumbScrollView);
    outlets.emptyHint->setWordWrap(true);
    outlets.emptyHint->setAlignment(Qt::AlignCenter);
    // The hint lies over the scroll area, so it lets clicks pass through to what is underneath.
    outlets.emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    outlets.emptyHint->setStyleSheet(QStringLiteral("color: #c9d1dc; font-size: 16px; background: transparent;"));
    outlets.emptyHint->hide();

    outlets.galleryArea = new QWidget(view);
    outlets.galleryArea->hide();

    outlets.homePageToolbar = toolbar(view);
    outlets.projectSegmentControl = new SegmentedControl(
        {QStringLiteral("Examples"), QStringLiteral("Captures"), QStringLiteral("Community")}, outlets.homePageToolbar);

    outlets.deleteToolbar = toolbar(view);
    outlets.deleteCancelButton = barButton(QStringLiteral("Cancel"), outlets.deleteToolbar);
    outlets.deleteButton = barButton(QStringLiteral("Delete"), outlets.deleteToolbar);
    // Appended to the shared button sheet, so the red background applies only while Delete is
    // enabled; disabled, it keeps the grey look.
    outlets.deleteButton->setStyleSheet(outlets.deleteButton->styleSheet()
                                        + QStringLiteral("QToolButton:enabled { background: #c0392b; }"));
    outlets.deleteLabel = new QLabel(outlets.deleteToolbar);
    outlets.deleteLabel->setAlignment(Qt::AlignCenter);
    outlets.deleteLabel->setStyleSheet(QStringLiteral("color: white;"));
    outlets.deleteToolbar->hide();

    outlets.captureButton = new QToolButton(view);
    outlets.captureButton->setAutoRaise(true);
    outlets.captureButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    outlets.captureButton->setToolTip(QStringLiteral("New capture"));

    outlets.imageViewLoading = new QLabel(view);
    outlets.imageViewLoading->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 60%); border-radius: 10px;"));
    outlets.indicatorViewLoading = new QLabel(QStringLiteral("Loading..."), view);
    outlets.indicatorViewLoading->setAlignment(Qt::AlignCenter);
    outlets.indicatorViewLoading->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    outlets.imageViewLoading->hide();
    outlets.indicatorViewLoading->hide();
}

void placeCommon(MainTamblinViewOutlets& outlets, QSize size, int toolbarHeight, int captureSide)
{
    const int w = size.width();
    const int h = size.height();
    outlets.homePageToolbar->setGeometry(0, 0, w, toolbarHeight);
    // The scroll area fills everything below the top toolbar, so the capture button and the delete
    // toolbar lie over it.
    outlets.m_thumbScrollView->setGeometry(0, toolbarHeight, w, h - toolbarHeight);
    // In the middle of the room above the capture button, in lines a person can read.
    const int hintWidth = std::min(w - 40, 440);
    const int room = h - toolbarHeight - captureSide - 10;
    // room is the height between the toolbar and the capture button: at 768 high with a 44 toolbar
    // and a 120 button, room is 594 and the 120 pixel hint starts at 297 - 60 = 237; max keeps the
    // top from going negative on short views.
    outlets.emptyHint->setGeometry((w - hintWidth) / 2, std::max(0, room / 2 - 60), hintWidth, 120);
    outlets.galleryArea->setGeometry(0, toolbarHeight, w, h - toolbarHeight);
    // The delete toolbar takes a strip at the bottom with the same height as the top toolbar.
    outlets.deleteToolbar->setGeometry(0, h - toolbarHeight, w, toolbarHeight);
    const int buttonWidth = 80;
    outlets.deleteCancelButton->setGeometry(8, 7, buttonWidth, toolbarHeight - 14);
    outlets.deleteButton->setGeometry(w - buttonWidth - 8, 7, buttonWidth, toolbarHeight - 14);
    // The label fills the space between the two 80 pixel buttons, leaving 8 pixels between it and
    // each button.
    outlets.deleteLabel->setGeometry(buttonWidth + 16, 0, w - 2 * buttonWidth - 32, toolbarHeight);
    // Centred horizontally with its bottom 10 pixels above the view's bottom; the icon is sized to
    // fill the whole button.
    outlets.captureButton->setGeometry((w - captureSide) / 2, h - captureSide - 10, captureSide, captureSide);
    outlets.captureButton->setIconSize(QSize(captureSide, captureSide));
    // The loading backdrop and its text share one 120 by 80 box at the centre of the view.
    outlets.imageViewLoading->setGeometry(w / 2 - 60, h / 2 - 40, 120, 80);
    outlets.indicatorViewLoading->setGeometry(w / 2 - 60, h / 2 - 40, 120, 80);
}

} // namespace layout

} // namespace tamblin::browser
