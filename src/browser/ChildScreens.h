#pragma once

// The screens and the work that the browser starts but does not own. The
// controller (MainTamblinView) holds at most one of each, handed over with
// its set...() call; while one is absent the browser does not offer what it
// would start (no capture button action, no community tab content, ...).
//
// Each is implemented by an adapter in its own file under src/browser/ that
// reaches its module below (capture, cloud, Engine, gallery) and calls back
// into the controller (MainTamblinView&) to return to the browser. Screens
// are QWidgets parented to the controller's child-screen area with its
// bounds; the controller raises and removes them.

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace tamblin::browser {

class ThumbImageView;

// The capture screen: `CameraView` and its review.
class CaptureScreen {
public:
    virtual ~CaptureScreen() = default;
    // Creates the camera screen for the device class ("CameraView" /
    // "CameraView-IPhone") over parent with the parent's bounds and starts
    // the camera. Answers the screen's widget (owned by parent), or null when
    // it cannot open. Called by GoToCameraView.
    virtual QWidget* open(QWidget* parent) = 0;
    // Stops the camera and its drawing and releases the screen
    // (CameraToGallery). Nothing when not open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The viewer is about to open while the camera screen exists but is
    // hidden: its GL textures go first.
    virtual void freeTextures() { }
    virtual void willRotateToInterfaceOrientation(int orientation) { (void)orientation; }
};

// The project workflow: submission, upload, follow-up, activation and the
// import of mailed packages (src/cloud). The controller's operations of the
// same names forward here.
class Workflow {
public:
    virtual ~Workflow() = default;
    // The rest of the controller's launch: the connectivity probe ("START"),
    // the lock and the worker registry. The workflow sets the controller's
    // m_bLaunched once the service is reachable and the version checked.
    virtual void LaunchApplication(const std::string& state) = 0;
    // A tap on a thumbnail outside delete mode: activation of the project.
    virtual void thumbImageViewWasTapped(ThumbImageView& thumb) = 0;
    // The big capture button: the service gate "CREATE", then the controller's
    // GoToCameraView.
    virtual void presentCaptureView() = 0;
    // 1 up to date, 0 out of date, -1 not known yet.
    virtual int IsUpToDate() = 0;
    // Registers a new project (status, identifier) for a capture or a
    // mailed package.
    virtual void CreateLocalPhotoscene(const std::string& projectName, bool fromMail) = 0;
    // The mail import's background part: (project name, file name). Runs on a
    // detached thread; reports to the main thread itself.
    virtual void OpenFromEmail(const std::vector<std::string>& projectAndFile) = 0;
    // (registry index as decimal text, project name): moves that project to
    // the end of the registry and opens it.
    virtual void OpenFromEmail2(const std::vector<std::string>& indexAndName) = 0;
    // A package opened from mail, waiting in the inbox under this file name:
    // the whole import (the known-scene check, the new project, reading it,
    // and clean-up when it fails), once the browser has launched.
    virtual void ReceiveMailedFile(const std::string& fileName) = 0;
    // Deleting a processing project: the service is told to stop.
    virtual void CancelPhotoscene(const std::string& photosceneId) = 0;
    // The busy project's name, "" when none.
    virtual std::string isProcessingProject() = 0;
    // What the thumbnails of processing projects show.
    virtual std::string lastprogress() { return {}; }
    virtual std::string lastStatusLabelText() { return {}; }
    virtual void willEnterBackground() { }
    virtual void willEnterForeground() { }
    // A scene package downloaded from the community gallery, to become a new
    // project.
    virtual void marketplaceDidDownloadFile(const std::string& bytes) { (void)bytes; }
    // The photo-scene service is told which gallery asset a project became.
    virtual void SendMyNookNotifier(const std::string& projectName, const std::string& assetID)
    {
        (void)projectName;
        (void)assetID;
    }
    // The scene file's location on the photo-scene service ("" when unknown).
    virtual std::string GetPhotosceneLinkForPID(const std::string& sceneId)
    {
        (void)sceneId;
        return {};
    }
};

// The viewer screen: `OglViewController` (src/Engine).
class ViewerScreen {
public:
    virtual ~ViewerScreen() = default;
    // Opens the project in a new viewer over parent ("OglViewController-IPad"
    // / "OglViewController-IPhone"), replacing an open one, and starts
    // drawing. Answers the widget (owned by parent), or null when the project
    // cannot be shown.
    virtual QWidget* open(const std::string& projectName, bool firstLaunch, QWidget* parent) = 0;
    // Stops drawing and releases the viewer (OglToGallery).
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void OglHome() { }
    virtual void ToggleGyro() { }
    virtual void willRotateToInterfaceOrientation(int orientation) { (void)orientation; }
    // The open viewer's menu for the window's menu bar; null when closed.
    virtual QMenu* windowMenu() const { return nullptr; }
};

// The gallery screens and the community tab (src/gallery).
class GalleryScreens {
public:
    virtual ~GalleryScreens() = default;
    // The community tab's content (grid and toolbar), created once, parented
    // to parent; the controller shows and hides it.
    virtual QWidget* communityTab(QWidget* parent) = 0;
    // The community tab was chosen: clear the list, show the active filter,
    // request the first page (and the introduction the first time).
    virtual void communityTabShown() = 0;
    // Another tab was chosen: the search is cleared.
    virtual void communityTabHidden() { }
    // The sign-in button when signed out; the sign-out screen on phones.
    virtual void presentSignIn() = 0;
    virtual void presentSignOut() { }
    // Asks the gallery for the signed-in member; answer(signedIn) once known
    // (the workflow's sign-in gate).
    virtual void verifyUser(std::function<void(bool signedIn)> answer)
    {
        const auto notKnown = std::move(answer);
        notKnown(false);
    }
    virtual void willEnterBackground() { }
    virtual void willEnterForeground() { }
    virtual void willRotateToInterfaceOrientation(int orientation) { (void)orientation; }
};

} // namespace tamblin::browser
