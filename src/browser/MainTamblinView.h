#pragma once

#include "browser/ActionSheet.h"
#include "browser/ChildScreens.h"
#include "browser/MainTamblinViewLayout.h"
#include "browser/ThumbImageView.h"
#include "browser/ThumbStatus.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tamblin::platform {
class FlurryManager;
class UserDefaults;
} // namespace tamblin::platform

namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::gallery {
class kxMarketplace;
}

namespace tamblin::browser {

class HelpScreen;

// What the controller works with. Tests hand in their own store, defaults
// and analytics; the application the process's.
struct MainTamblinViewServices {
    storage::CoreObj* coreObj = nullptr;
    platform::UserDefaults* defaults = nullptr;
    platform::FlurryManager* flurry = nullptr;
    // The gallery client for the sign-in button; none hides the button.
    gallery::kxMarketplace* marketplace = nullptr;
    bool tablet = true;
    // Interface orientation at creation (1-4).
    int orientation = 3;
    // The screen's long side in pixels (phones show 7 landscape columns from
    // 1136 on).
    int longSidePixels = 1024;
    // The screen in points, held upright: 768 x 1024 tablets, 320 x 480
    // phones.
    QSize portraitSize{768, 1024};
    // Opened by the info sheet's "Support"; empty: a page of our own
    // written into the data home.
    std::string supportAddress;
    // Shows an address in the system's browser; none: the desktop's own.
    std::function<bool(const QUrl&)> openUrl;
    // Shown by the about screen.
    std::string version;
    std::string dataFolder;
};

// The home screen and hub: the project grid under three tabs, delete mode,
// the big capture button, the info sheet, the sign-in button, and the child
// screens laid over it. What it starts but does not own comes through the
// seams of ChildScreens.h.
class MainTamblinView : public QWidget, public ThumbImageViewDelegate {
public:
    // layoutName: "MainTamblinView" (tablets) or "MainTamblinView-Iphone".
    MainTamblinView(const std::string& layoutName, MainTamblinViewServices services, QWidget* parent = nullptr);
    ~MainTamblinView() override;

    // The seams; each may be set once before LaunchApplication or later.
    void setCaptureScreen(std::unique_ptr<CaptureScreen> screen);
    void setWorkflow(std::unique_ptr<Workflow> workflow);
    void setViewerScreen(std::unique_ptr<ViewerScreen> screen);
    void setGalleryScreens(std::unique_ptr<GalleryScreens> screens);
    CaptureScreen* captureScreen() const { return m_capture.get(); }
    Workflow* workflow() const { return m_workflow.get(); }
    ViewerScreen* viewerScreen() const { return m_viewer.get(); }
    GalleryScreens* galleryScreens() const { return m_gallery.get(); }

    const MainTamblinViewServices& services() const { return m_services; }
    storage::CoreObj& coreObj() const { return *m_services.coreObj; }
    bool isTablet() const { return m_services.tablet; }
    // The device's screen in points for an orientation.
    QSize screenSize(int orientation) const;

    // Set-up and tabs.
    void LaunchApplication(const std::string& state);
    void ChooseGoodTab();
    void ProjectClicked(int tabIndex);
    void FilterChanged(int segment);
    int activeProjectIndex = 0;

    // The grid.
    void UpdateProjectList();
    void _createThumbScrollView(const std::string& filter, bool calledOnLaunch);
    void UpdateCurrentProjectStatus(int registryIndex);
    // What the workflow reports of a project's progress, kept per project so
    // a refresh shows each thumbnail its own: the processing progress or
    // label, and the upload fraction.
    void projectProcessingProgress(int registryIndex, const std::string& progressOrLabel);
    void projectUploadProgress(int registryIndex, double fraction);
    ThumbImageView* thumbnailWithTag(int tag) const;
    std::vector<ThumbImageView*> thumbnails() const;
    QSize thumbContentSize() const;
    // The hint over an empty captures tab, worded for whether a capture can be started.
    void showEmptyHint(bool empty);

    // Delete mode.
    void EditClicked();
    void DeleteClicked();
    void DeleteCancelClicked();
    void DeleteSelectedProjects();
    void deleteFolder(const std::string& projectName, bool redraw);
    bool inDeleteMode() const;
    int numSelectedDelete = 0;

    // Thumbnail delegate.
    void thumbImageViewWasTapped(ThumbImageView& thumb) override;
    void thumbImageViewStoppedTracking(ThumbImageView& thumb) override;

    // The big capture button: 0 normal, 3 update needed (1, 2 also drawn).
    void ChangeBigButton(int state);
    int IsUpToDate();
    int m_currentButtonStatus = 0;
    void StartCaptureClicked();

    // Child screens.
    void GoToCameraView();
    void CameraToGallery();
    void GoToTutorialView(bool forFirstCapture);
    void TutorialToGallery();
    void TutorialToCaptureView();
    void GoToVideo(bool firstLaunch);
    void VideoToGallery();
    void VideoToSampleProject();
    void GoToAbout();
    void AboutToGallery();
    void GoToLoadingView();
    void RemoveLoadingView();
    bool isLoading() const { return !m_loadingView.isNull(); }
    void GoToOglView(const std::string& projectName);
    void OglToGallery();
    void OglHome();
    void ToggleGyro();
    void ShowLoadingIndicator();
    void HideLoadingIndicator();
    // Closes the video, tutorial or about screen on top, as its own close
    // button would; false when none is open (the desktop's Escape key).
    bool closeTopHelpScreen();
    // The screen laid over the browser, null when the browser shows.
    QWidget* visibleChildScreen() const;

    // Info sheet (tag 0) and its answer.
    void InfoClicked();
    void DisplayInfoSheet();
    void actionSheetClickedButtonAtIndex(int tag, int buttonIndex);
    // The support page in the system's browser.
    void openSupport();
    ActionSheet* infoSheet() const { return m_infoSheet; }

    // Sign-in button.
    void SignInClicked();
    void _updateLoginStatus();
    // The gallery client's session was confirmed or dropped: the button is
    // refreshed, a dropped session is forgotten and, when it was one being
    // restored, the sign-in screen is presented.
    void gallerySessionChanged();

    // Screen and application events.
    void willRotateToInterfaceOrientation(int orientation);
    void didRotateFromInterfaceOrientation(int fromOrientation);
    // Turns the device: both of the above with the view resized.
    void rotateTo(int orientation);
    int interfaceOrientation() const { return m_orientation; }
    void didReceiveMemoryWarning();
    void willEnterBackground();
    void willEnterForeground();
    void applicationDidBecomeActive();

    // Read and written by the application delegate.
    std::string m_sFilePath;
    bool m_bLaunched = false;
    std::string m_filter = "All";
    int m_lastOrientation = 3;

    // The outlets of the layout, for the screens' own checks and tests.
    const MainTamblinViewOutlets& outlets() const { return m_outlets; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _updateProjectView(int tabIndex);
    void showDeleteLabel(int count);
    void endDeleteMode();
    void logEvent(const std::string& name);
    void layOutChildScreen(QWidget* screen);
    void closeHelpScreen(QPointer<QWidget>& screen);
    bool hasSession() const;
    void restoreSession();

    MainTamblinViewServices m_services;
    std::string m_layoutName;
    MainTamblinViewOutlets m_outlets;
    int m_orientation;

    std::unique_ptr<CaptureScreen> m_capture;
    std::unique_ptr<Workflow> m_workflow;
    std::unique_ptr<ViewerScreen> m_viewer;
    std::unique_ptr<GalleryScreens> m_gallery;
    QPointer<QWidget> m_camView;
    QPointer<QWidget> m_oglViewController;
    QPointer<QWidget> m_communityTab;
    QPointer<QWidget> m_loadingView;
    QPointer<QWidget> m_tutorialView;
    QPointer<QWidget> m_videoView;
    QPointer<QWidget> m_aboutView;
    QPointer<ActionSheet> m_infoSheet;
    std::vector<QPointer<ThumbImageView>> m_thumbs;
    bool m_restoringSession = false;
    std::map<std::string, ThumbProgress> m_progress;
    const ThumbProgress& progressOf(const std::string& project);
};

} // namespace tamblin::browser
