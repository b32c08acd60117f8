// The phone's browser: the edit button, the tabs and the sign-in badge in
// the toolbar; the info button in the bottom corner beside the capture
// button.
#include "browser/BrowserImage.h"
#include "browser/MainTamblinViewLayout.h"
#include "browser/SegmentedControl.h"

namespace tamblin::browser {

namespace {
constexpr int kToolbarHeight = 44;
constexpr int kCaptureSide = 64;
} // namespace

void buildMainTamblinViewPhone(MainTamblinViewOutlets& outlets, QWidget* view)
{
    layout::buildCommon(outlets, view);
    outlets.editButton = layout::barButton(QStringLiteral("Edit"), outlets.homePageToolbar);
    // The control's style sheet decides its buttons' font: the three tab
    // names fit the phone's narrow toolbar only in a smaller size.
    outlets.projectSegmentControl->setStyleSheet(outlets.projectSegmentControl->styleSheet()
                                                 + QStringLiteral(" QToolButton#segment { font-size: 11px; }"));
    outlets.signInButton = new QToolButton(outlets.homePageToolbar);
    outlets.signInButton->setAutoRaise(true);
    outlets.signInButton->setIconSize(QSize(30, 30));
    outlets.infoPopoverButton = layout::barButton(QStringLiteral("i"), view);
    outlets.userLabel = new QLabel(outlets.homePageToolbar);
    outlets.userLabel->hide();
}

void placeMainTamblinViewPhone(MainTamblinViewOutlets& outlets, QSize size)
{
    layout::placeCommon(outlets, size, kToolbarHeight, kCaptureSide);
    const int w = size.width();
    const int h = size.height();
    outlets.editButton->setGeometry(6, 7, 48, 30);
    outlets.projectSegmentControl->setGeometry(60, 7, w - 108, 30);
    outlets.signInButton->setGeometry(w - 42, 4, 36, 36);
    outlets.infoPopoverButton->setGeometry(w - 40, h - 40, 30, 30);
}

} // namespace tamblin::browser
