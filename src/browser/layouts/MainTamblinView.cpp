// The tablet's browser: one toolbar with the info and edit buttons, the
// tabs in the middle and the sign-in button with the member's name on the
// right; the big capture button over the grid.
#include "browser/MainTamblinViewLayout.h"
#include "browser/SegmentedControl.h"

namespace tamblin::browser {

namespace {
constexpr int kToolbarHeight = 44;
constexpr int kCaptureSide = 100;
} // namespace

void buildMainTamblinViewTablet(MainTamblinViewOutlets& outlets, QWidget* view)
{
    layout::buildCommon(outlets, view);
    outlets.infoPopoverButton = layout::barButton(QStringLiteral("i"), outlets.homePageToolbar);
    outlets.editButton = layout::barButton(QStringLiteral("Edit"), outlets.homePageToolbar);
    outlets.signInButton = layout::barButton(QStringLiteral("Sign In"), outlets.homePageToolbar);
    outlets.userLabel = new QLabel(outlets.homePageToolbar);
    outlets.userLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    outlets.userLabel->setStyleSheet(QStringLiteral("color: #d7dce1;"));
    outlets.userLabel->hide();
}

void placeMainTamblinViewTablet(MainTamblinViewOutlets& outlets, QSize size)
{
    layout::placeCommon(outlets, size, kToolbarHeight, kCaptureSide);
    const int w = size.width();
    outlets.infoPopoverButton->setGeometry(10, 7, 34, 30);
    outlets.editButton->setGeometry(52, 7, 64, 30);
    outlets.projectSegmentControl->setGeometry((w - 360) / 2, 7, 360, 30);
    outlets.signInButton->setGeometry(w - 90, 7, 80, 30);
    outlets.userLabel->setGeometry(w - 300, 7, 200, 30);
}

} // namespace tamblin::browser
