// The screens laid over the browser and the info sheet.
#include "browser/ActionSheet.h"
#include "browser/MainTamblinView.h"
#include "browser/help/AboutView.h"
#include "browser/help/InfoPage.h"
#include "browser/help/LoadingView.h"
#include "browser/help/SupportPage.h"
#include "browser/help/VideoPage.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

#include <QDesktopServices>
#include <QUrl>

namespace tamblin::browser {

namespace {
// The project-list index that CameraToGallery selects, and the one the screen catalogue registers
// as the captures tab.
constexpr int kCapturesTab = 1;
// The project name that VideoToSampleProject passes to GoToOglView.
const char* const kSampleOfVideo = "BestTrex";
} // namespace

// Each screen covers the whole view. The raise puts it above the other children and moves it to
// the end of children(), which is where visibleChildScreen looks for the top screen.
void MainTamblinView::layOutChildScreen(QWidget* screen)
{
    screen->setGeometry(rect());
    screen->show();
    screen->raise();
}

// deleteLater delays deletion until control returns to the event loop, so a page can close itself
// from inside its own callback. The reference is cleared at once rather than when the QPointer
// would go null after deletion.
void MainTamblinView::closeHelpScreen(QPointer<QWidget>& screen)
{
    if (screen) {
        screen->hide();
        screen->deleteLater();
    }
    screen = nullptr;
}

QWidget* MainTamblinView::visibleChildScreen() const
{
    // The most recently raised screen is the last visible child.
    QWidget* top = nullptr;
    // Children are scanned in stacking order and the last matching one wins. Since raise moves a
    // widget to the end, the last match is the topmost visible screen.
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isHidden()) {
            continue;
        }
        // Only these six screens count; the outlets and other children are ignored. A null member
        // never matches, because the widget here is never null.
        for (QWidget* screen : {m_camView.data(), m_oglViewController.data(), m_loadingView.data(), m_tutorialView.data(),
                                m_videoView.data(), m_aboutView.data()}) {
            if (widget == screen) {
                top = widget;
            }
        }
    }
    return top;
}

// Returns false only when none of the three help screens is on top and no info sheet is open. When
// the camera, viewer or loading screen is on top, the call falls through to the info sheet.
bool MainTamblinView::closeTopHelpScreen()
{
    QWidget* top = visibleChildScreen();
    if (top && top == m_videoView) {
        VideoToGallery();
    } else if (auto* tutorial = dynamic_cast<InfoPage*>(top); tutorial && top == m_tutorialView) {
        tutorial->leave();
    } else if (top && top == m_aboutView) {
        AboutToGallery();
    } else if (m_infoSheet) {
        // With the four titles from DisplayInfoSheet this presses index 3, the Cancel entry.
        m_infoSheet->press(static_cast<int>(m_infoSheet->titles().size()) - 1);
    } else {
        return false;
    }
    return true;
}

void MainTamblinView::GoToCameraView()
{
    // The flag is cleared and saved before the tutorial opens, so the tutorial appears for the
    // first capture only. Its capture callback comes back here and then reaches the camera.
    if (coreObj().firstCapture()) {
        coreObj().setFirstCapture(false);
        coreObj().SaveUserData();
        GoToTutorialView(true);
        return;
    }
    if (!m_capture) {
        return;
    }
    // open may return nullptr, and only a real screen is laid out.
    m_camView = m_capture->open(this);
    if (m_camView) {
        layOutChildScreen(m_camView);
    }
}

void MainTamblinView::CameraToGallery()
{
    if (m_capture) {
        m_capture->close();
    }
    m_camView = nullptr;
    // When the captures tab is already active, only the list is updated rather than selecting the
    // tab again.
    if (activeProjectIndex != kCapturesTab) {
        ProjectClicked(kCapturesTab);
    } else {
        UpdateProjectList();
    }
}

void MainTamblinView::GoToTutorialView(bool forFirstCapture)
{
    // Closing first keeps a single tutorial page; the new page gets this view's navigation
    // callbacks.
    closeHelpScreen(m_tutorialView);
    m_tutorialView = new InfoPage(
        forFirstCapture, [this] { TutorialToGallery(); }, [this] { TutorialToCaptureView(); }, this);
    layOutChildScreen(m_tutorialView);
}

void MainTamblinView::TutorialToGallery() { closeHelpScreen(m_tutorialView); }

void MainTamblinView::TutorialToCaptureView()
{
    closeHelpScreen(m_tutorialView);
    GoToCameraView();
}

void MainTamblinView::GoToVideo(bool firstLaunch)
{
    (void)firstLaunch;
    // Same pattern as the tutorial; the firstLaunch argument has no effect.
    closeHelpScreen(m_videoView);
    m_videoView = new VideoPage(
        m_orientation, [this] { VideoToGallery(); }, [this] { VideoToSampleProject(); }, this);
    layOutChildScreen(m_videoView);
}

void MainTamblinView::VideoToGallery()
{
    closeHelpScreen(m_videoView);
    ChooseGoodTab();
    _updateProjectView(activeProjectIndex);
    UpdateProjectList();
}

void MainTamblinView::VideoToSampleProject()
{
    // Goes back to the gallery first. With a viewer, the loading screen is shown before the sample
    // opens, and GoToOglView removes it if opening fails.
    VideoToGallery();
    if (m_viewer) {
        GoToLoadingView();
        GoToOglView(kSampleOfVideo);
    }
}

void MainTamblinView::GoToAbout()
{
    closeHelpScreen(m_aboutView);
    m_aboutView = new AboutView(
        QString::fromStdString(m_services.version), QString::fromStdString(m_services.dataFolder), [this] { AboutToGallery(); },
        this);
    layOutChildScreen(m_aboutView);
}

void MainTamblinView::AboutToGallery() { closeHelpScreen(m_aboutView); }

void MainTamblinView::GoToLoadingView()
{
    // A loading view that still exists is reused and raised again. RemoveLoadingView deletes it,
    // so the next call creates a new one.
    if (!m_loadingView) {
        m_loadingView = new LoadingView(this);
    }
    layOutChildScreen(m_loadingView);
}

void MainTamblinView::RemoveLoadingView() { closeHelpScreen(m_loadingView); }

void MainTamblinView::GoToOglView(const std::string& projectName)
{
    // Without a viewer, the loading screen shown by the caller would otherwise stay up.
    if (!m_viewer) {
        RemoveLoadingView();
        return;
    }
    // Capture textures are freed only when the camera screen exists but is hidden.
    if (m_capture && m_camView && m_camView->isHidden()) {
        m_capture->freeTextures();
    }
    // An open viewer is closed before another project opens. After success the loading view is
    // left under the new screen until OglToGallery removes it.
    if (m_oglViewController) {
        m_viewer->close();
    }
    m_oglViewController = m_viewer->open(projectName, coreObj().firstLaunch(), this);
    if (m_oglViewController) {
        layOutChildScreen(m_oglViewController);
    } else {
        RemoveLoadingView();
    }
}

void MainTamblinView::OglToGallery()
{
    if (m_viewer) {
        m_viewer->close();
    }
    m_oglViewController = nullptr;
    RemoveLoadingView();
    // closeHelpScreen accepts an already-closed page, so this also works when no video page
    // exists.
    closeHelpScreen(m_videoView);
}

void MainTamblinView::OglHome()
{
    if (m_viewer) {
        m_viewer->OglHome();
    }
}

void MainTamblinView::ToggleGyro()
{
    if (m_viewer) {
        m_viewer->ToggleGyro();
    }
}

void MainTamblinView::ShowLoadingIndicator()
{
    // Raised so both appear above children laid out earlier.
    m_outlets.imageViewLoading->show();
    m_outlets.imageViewLoading->raise();
    m_outlets.indicatorViewLoading->show();
    m_outlets.indicatorViewLoading->raise();
}

void MainTamblinView::HideLoadingIndicator()
{
    m_outlets.imageViewLoading->hide();
    m_outlets.indicatorViewLoading->hide();
}

void MainTamblinView::InfoClicked() { DisplayInfoSheet(); }

void MainTamblinView::DisplayInfoSheet()
{
    // Only one sheet at a time: m_infoSheet is cleared in actionSheetClickedButtonAtIndex, which
    // lets a new sheet be made.
    if (m_infoSheet) {
        return;
    }
    m_infoSheet = new ActionSheet(
        0, {QStringLiteral("Getting Started"), QStringLiteral("Help"), QStringLiteral("Support"), QStringLiteral("Cancel")}, this,
        [this](int tag, int index) { actionSheetClickedButtonAtIndex(tag, index); });
    // The anchor is the button's rectangle mapped into this view's coordinates.
    const QRect anchor(m_outlets.infoPopoverButton->mapTo(this, QPoint(0, 0)), m_outlets.infoPopoverButton->size());
    m_infoSheet->showFrom(anchor, m_services.tablet);
}

void MainTamblinView::actionSheetClickedButtonAtIndex(int tag, int buttonIndex)
{
    // Tag 0 is the info sheet made in DisplayInfoSheet. Index 3 (Cancel) and any other index only
    // clear the reference.
    if (tag != 0) {
        return;
    }
    m_infoSheet = nullptr;
    switch (buttonIndex) {
    case 0:
        GoToVideo(false);
        break;
    case 1:
        GoToTutorialView(false);
        break;
    case 2:
        openSupport();
        break;
    default:
        break;
    }
}

void MainTamblinView::openSupport()
{
    // With no support address configured, a local support page is written under the home folder
    // and opened as a file URL. If writing fails, the reason is logged and nothing opens.
    QUrl address(QString::fromStdString(m_services.supportAddress));
    if (m_services.supportAddress.empty()) {
        std::string error;
        const std::optional<std::string> page
            = writeSupportPage(platform::paths::home(), m_services.version, m_services.dataFolder, &error);
        if (!page) {
            platform::log::warning("cannot write the support page: " + error);
            return;
        }
        address = QUrl::fromLocalFile(QString::fromStdString(*page));
    }
    // The openUrl seam is used when set, otherwise the desktop default; either way a false answer
    // is only logged.
    const bool shown = m_services.openUrl ? m_services.openUrl(address) : QDesktopServices::openUrl(address);
    if (!shown) {
        platform::log::warning("no program to show " + address.toString().toStdString());
    }
}

} // namespace tamblin::browser
