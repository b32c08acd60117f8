/*
 * Builds the home screen from a named layout, wires its buttons to the controller's handlers, and
 * sends tab changes, rotation and application lifecycle events to whichever optional seams
 * (capture, workflow, viewer, gallery) have been set. Seams may arrive after construction, so each
 * setter redraws whatever depends on it, such as the capture button or the community segment. The
 * active tab lives in activeProjectIndex and is mirrored into the segmented control. The examples
 * and captures tabs rebuild the thumbnail grid, while the community tab swaps in the gallery's
 * widget. A rotation runs will-rotate, then the resize, then did-rotate, so the grid is rebuilt at
 * the new size.
 */
#include "browser/MainTamblinView.h"

#include "browser/ActionSheet.h"
#include "browser/BrowserImage.h"
#include "browser/SegmentedControl.h"
#include "browser/ThumbnailGrid.h"
#include "platform/FlurryManager.h"
#include "storage/CoreObj.h"

#include <QResizeEvent>

namespace tamblin::browser {

namespace {

// Indexed by tab: 0 examples, 1 captures, 2 community. _updateProjectView maps any tab index onto
// one of these three, so the array is never read out of range.
const char* const kTabEvents[] = {"Tab Examples", "Tab Captures", "Tab Community"};
constexpr int kCommunityTab = 2;

} // namespace

MainTamblinView::MainTamblinView(const std::string& layoutName, MainTamblinViewServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_layoutName(layoutName), m_orientation(m_services.orientation)
{
    m_lastOrientation = m_orientation;
    // The outlets must exist before the connect calls below dereference them.
    mainTamblinViewLayout(m_layoutName).build(m_outlets, this);
    // The portrait size, transposed when the starting orientation is a landscape one.
    resize(screenSize(m_orientation));

    m_outlets.projectSegmentControl->onChange([this](int index) { ProjectClicked(index); });
    connect(m_outlets.editButton, &QToolButton::clicked, this, [this] { EditClicked(); });
    connect(m_outlets.deleteButton, &QToolButton::clicked, this, [this] { DeleteClicked(); });
    connect(m_outlets.deleteCancelButton, &QToolButton::clicked, this, [this] { DeleteCancelClicked(); });
    connect(m_outlets.captureButton, &QToolButton::clicked, this, [this] { StartCaptureClicked(); });
    connect(m_outlets.infoPopoverButton, &QToolButton::clicked, this, [this] { InfoClicked(); });
    connect(m_outlets.signInButton, &QToolButton::clicked, this, [this] { SignInClicked(); });

    HideLoadingIndicator();
    // The argument is ignored; without a workflow IsUpToDate gives -1, so the button starts in
    // status 0.
    ChangeBigButton(0);
    // The community tab is offered once the gallery screens are set.
    m_outlets.projectSegmentControl->setSegmentEnabled(kCommunityTab, false);
    _updateLoginStatus();
    if (m_services.tablet) {
        // A session left from an earlier run is not trusted on tablets.
        if (hasSession()) {
            SignInClicked();
        }
    } else {
        // Phones try to bring back the stored session instead of asking again.
        restoreSession();
    }
}

MainTamblinView::~MainTamblinView() = default;

QSize MainTamblinView::screenSize(int orientation) const
{
    const QSize upright = m_services.portraitSize;
    // For example, 768 x 1024 becomes 1024 x 768 for a landscape orientation.
    return isLandscape(orientation) ? upright.transposed() : upright;
}

void MainTamblinView::setCaptureScreen(std::unique_ptr<CaptureScreen> screen)
{
    m_capture = std::move(screen);
    // The capture button is shown only while a capture screen is set, so it is redrawn on every
    // change.
    ChangeBigButton(m_currentButtonStatus);
}

void MainTamblinView::setWorkflow(std::unique_ptr<Workflow> workflow)
{
    m_workflow = std::move(workflow);
    // The workflow decides IsUpToDate and so the button's icon.
    ChangeBigButton(m_currentButtonStatus);
}

void MainTamblinView::setViewerScreen(std::unique_ptr<ViewerScreen> screen) { m_viewer = std::move(screen); }

void MainTamblinView::setGalleryScreens(std::unique_ptr<GalleryScreens> screens)
{
    m_gallery = std::move(screens);
    // Enabled only while a gallery is set; passing null disables the segment again.
    m_outlets.projectSegmentControl->setSegmentEnabled(kCommunityTab, m_gallery != nullptr);
    _updateLoginStatus();
}

void MainTamblinView::logEvent(const std::string& name)
{
    // Analytics are optional; without a manager, events are dropped.
    if (m_services.flurry) {
        m_services.flurry->logEvent(name);
    }
}

void MainTamblinView::LaunchApplication(const std::string& state)
{
    m_filter = "All";
    // The first build uses whatever tab is active before a tab is chosen, which is examples (0) on
    // a fresh view.
    _createThumbScrollView("All", true);
    // A first launch opens the video; otherwise the tab is chosen by what the registry holds.
    if (coreObj().firstLaunch()) {
        GoToVideo(true);
    } else {
        ChooseGoodTab();
    }
    // With a workflow, m_bLaunched is left to the rest of the start-up; only the state is handed
    // on here.
    if (m_workflow) {
        m_workflow->LaunchApplication(state);
    } else {
        // Nothing to wait for: no service is probed without the workflow.
        m_bLaunched = true;
    }
    // The grid is rebuilt for the tab ChooseGoodTab picked, since the earlier build may have been
    // for another tab.
    m_outlets.projectSegmentControl->setSelectedSegmentIndex(activeProjectIndex);
    _updateProjectView(activeProjectIndex);
    if (activeProjectIndex != kCommunityTab) {
        UpdateProjectList();
    }
}

void MainTamblinView::ChooseGoodTab()
{
    storage::CoreObj& store = coreObj();
    bool ownProjects = false;
    // The captures tab (1) is picked if any registered project is not a sample. For example, two
    // samples plus one capture gives 1; only samples, or an empty list, gives 0.
    for (const std::string& name : store.projectList()) {
        ownProjects = ownProjects || !store.ProjectIsSample(name);
    }
    activeProjectIndex = ownProjects ? 1 : 0;
    m_outlets.projectSegmentControl->setSelectedSegmentIndex(activeProjectIndex);
}

void MainTamblinView::ProjectClicked(int tabIndex)
{
    // A tap on the community segment with no gallery snaps the control back to the previous tab.
    if (tabIndex == kCommunityTab && !m_gallery) {
        m_outlets.projectSegmentControl->setSelectedSegmentIndex(activeProjectIndex);
        return;
    }
    // Delete mode is cancelled first, so that selections and dimming do not carry over into the
    // new tab.
    if (inDeleteMode()) {
        DeleteCancelClicked();
    }
    activeProjectIndex = tabIndex;
    m_outlets.projectSegmentControl->setSelectedSegmentIndex(tabIndex);
    _updateProjectView(tabIndex);
    if (tabIndex != kCommunityTab) {
        UpdateProjectList();
    }
}

void MainTamblinView::_updateProjectView(int tabIndex)
{
    // Index 2 without a gallery is not treated as community, so the grid stays visible.
    const bool community = tabIndex == kCommunityTab && m_gallery;
    // Tab 2 with a gallery logs "Tab Community", 1 logs "Tab Captures", and any other index,
    // including 2 without a gallery, logs "Tab Examples".
    logEvent(kTabEvents[community ? kCommunityTab : (tabIndex == 1 ? 1 : 0)]);
    m_outlets.m_thumbScrollView->setVisible(!community);
    m_outlets.captureButton->setVisible(!community && m_capture);
    // Greyed rather than hidden: the toolbar keeps its shape from tab to tab.
    m_outlets.editButton->setEnabled(!community);
    m_outlets.galleryArea->setVisible(community);
    if (community) {
        // The community widget is asked for once and kept. If the gallery returns null, it is
        // asked again on the next visit.
        if (!m_communityTab) {
            m_communityTab = m_gallery->communityTab(m_outlets.galleryArea);
        }
        if (m_communityTab) {
            m_communityTab->setGeometry(m_outlets.galleryArea->rect());
            m_communityTab->show();
        }
        // The gallery hears of every tab change, shown or hidden, even when it is already in that
        // state.
        m_gallery->communityTabShown();
    } else if (m_gallery) {
        m_gallery->communityTabHidden();
    }
}

void MainTamblinView::FilterChanged(int segment)
{
    // Segment 1 gives "Local", 2 gives "Cloud", and any other value gives "All".
    m_filter = segment == 1 ? "Local" : segment == 2 ? "Cloud" : "All";
    UpdateProjectList();
}

void MainTamblinView::ChangeBigButton(int state)
{
    // Status 3 (update icon) only when IsUpToDate returns 0. Any other value, including -1 with no
    // workflow, gives 0. The state argument plays no part.
    m_currentButtonStatus = IsUpToDate() == 0 ? 3 : 0;
    (void)state;
    m_outlets.captureButton->setIcon(
        browserImage(m_currentButtonStatus == 3 ? QStringLiteral("GalleryUpdate.png") : QStringLiteral("GalleryBigButton.png")));
    // All four conditions are needed: a capture screen is set, delete mode is off, the tab is not
    // community, and the grid is showing.
    m_outlets.captureButton->setVisible(m_capture && !inDeleteMode() && activeProjectIndex != kCommunityTab
                                        && !m_outlets.m_thumbScrollView->isHidden());
}

int MainTamblinView::IsUpToDate() { return m_workflow ? m_workflow->IsUpToDate() : -1; }

void MainTamblinView::StartCaptureClicked()
{
    m_outlets.deleteToolbar->hide();
    m_outlets.deleteLabel->hide();
    // The workflow's capture flow comes first; the bare camera view is used only without a
    // workflow.
    if (m_workflow) {
        m_workflow->presentCaptureView();
    } else if (m_capture) {
        GoToCameraView();
    }
}

void MainTamblinView::willRotateToInterfaceOrientation(int orientation)
{
    // Both fields are set, because the grid rebuild reads m_lastOrientation when it lays out
    // thumbnails.
    m_lastOrientation = orientation;
    m_orientation = orientation;
    if (m_viewer) {
        m_viewer->willRotateToInterfaceOrientation(orientation);
    }
    // The capture screen is told only while its camera view exists and is showing.
    if (m_capture && m_camView && !m_camView->isHidden()) {
        m_capture->willRotateToInterfaceOrientation(orientation);
    }
    if (m_gallery) {
        m_gallery->willRotateToInterfaceOrientation(orientation);
    }
}

void MainTamblinView::didRotateFromInterfaceOrientation(int fromOrientation)
{
    (void)fromOrientation;
    // The rebuild makes new thumbnails outside edit state, so delete mode is then ended to keep
    // the toolbar consistent with them.
    UpdateProjectList();
    if (inDeleteMode()) {
        DeleteCancelClicked();
    }
}

void MainTamblinView::rotateTo(int orientation)
{
    // The old orientation is saved before willRotateToInterfaceOrientation overwrites
    // m_orientation.
    const int from = m_orientation;
    willRotateToInterfaceOrientation(orientation);
    resize(screenSize(orientation));
    didRotateFromInterfaceOrientation(from);
}

void MainTamblinView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The outlets are placed again for the new size, then every open child screen is stretched to
    // cover the whole view.
    mainTamblinViewLayout(m_layoutName).place(m_outlets, size());
    if (m_communityTab) {
        m_communityTab->setGeometry(m_outlets.galleryArea->rect());
    }
    for (QWidget* screen : {m_camView.data(), m_oglViewController.data(), m_loadingView.data(), m_tutorialView.data(),
                            m_videoView.data(), m_aboutView.data()}) {
        if (screen) {
            screen->setGeometry(rect());
        }
    }
    // The grid content is resized only once the scroll view holds a widget.
    if (m_outlets.m_thumbScrollView->widget()) {
        m_outlets.thumbContent->resize(thumbContentSize());
    }
}

void MainTamblinView::didReceiveMemoryWarning()
{
    // The viewer and the capture screen are freed only while their screens are hidden, never while
    // one is in use.
    if (m_viewer && m_oglViewController && m_oglViewController->isHidden()) {
        m_viewer->close();
    }
    if (m_capture && m_camView && m_camView->isHidden()) {
        m_capture->close();
    }
}

void MainTamblinView::willEnterBackground()
{
    if (m_gallery) {
        m_gallery->willEnterBackground();
    }
    if (m_workflow) {
        m_workflow->willEnterBackground();
    }
}

void MainTamblinView::willEnterForeground()
{
    if (m_gallery) {
        m_gallery->willEnterForeground();
    }
    if (m_workflow) {
        m_workflow->willEnterForeground();
    }
}

void MainTamblinView::applicationDidBecomeActive()
{
    // The community tab has no grid to refresh.
    if (activeProjectIndex != kCommunityTab) {
        UpdateProjectList();
    }
}

} // namespace tamblin::browser
