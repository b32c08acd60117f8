#pragma once

#include "gallery/GalleryCategories.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace tamblin::platform {
class Alerts;
class Device;
class FlurryManager;
class RunLoop;
class UserDefaults;
} // namespace tamblin::platform

namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::gallery {
class kxMarketplace;
}

namespace tamblin::browser {
class MainTamblinView;
}

namespace tamblin::app {

// What the delegate works with. The application hands in the process's
// objects; tests their own store, defaults, loop and recorded alerts.
struct AppServices {
    storage::CoreObj* coreObj = nullptr;
    platform::UserDefaults* defaults = nullptr;
    platform::FlurryManager* flurry = nullptr;
    platform::Alerts* alerts = nullptr;
    platform::RunLoop* runLoop = nullptr;
    platform::Device* device = nullptr;
    gallery::kxMarketplace* marketplace = nullptr;
    // Where the generated sample scenes are ("<name>_scene.3dp", ...).
    std::string resourceFolder;
    // The running program's version.
    std::string bundleVersion;
    // Sets the controller's seams (capture, workflow, viewer, gallery).
    std::function<void(browser::MainTamblinView&)> installChildScreens;
    // Asks the platform for push notifications; its answer comes back as
    // applicationDidRegisterForRemoteNotificationsWithDeviceToken. None:
    // no registration.
    std::function<void()> registerForRemoteNotifications;
};

// The first object of the program: builds the main controller, installs
// the sample projects, turns push payloads into status changes, imports
// packages opened from mail, keeps the analytics switch in step and saves
// the user data when the program leaves the foreground or ends.
class Tamblin_IPadAppDelegate {
public:
    explicit Tamblin_IPadAppDelegate(AppServices services);
    ~Tamblin_IPadAppDelegate();
    Tamblin_IPadAppDelegate(const Tamblin_IPadAppDelegate&) = delete;
    Tamblin_IPadAppDelegate& operator=(const Tamblin_IPadAppDelegate&) = delete;

    // The running program's delegate (the last one created).
    static Tamblin_IPadAppDelegate* appDelegate();

    // Lifecycle.
    bool applicationDidFinishLaunchingWithOptions();
    void finishLaunchingApplication();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Push notifications.
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<std::uint8_t>& token);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    void applicationDidReceiveRemoteNotification(const nlohmann::json& payload);

    // A file opened from mail: its path in the documents' inbox.
    bool applicationOpenURL(const std::string& url);
    // The import proper, retried every 2 s until the controller has launched.
    void myOpenURL(browser::MainTamblinView* controller);
    void OpenFromEmail(const std::vector<std::string>& projectAndFile);

    void alertViewClickedButtonAtIndex(int tag, int buttonIndex);
    void defaultsChanged();

    bool copyFileFromRessource(const std::string& resource, const std::string& extension, const std::string& prefix,
                               const std::string& destinationNameAndExtension, const std::string& destinationFolder);
    void addSampleProject(const std::string& name, const std::string& prefix, int numberOfText);

    const std::vector<gallery::GalleryCategory>& galleryCategories() const { return m_galleryCategories; }
    void setGalleryCategories(std::vector<gallery::GalleryCategory> categories);
    QWidget* window() const;
    // The window's content: the main controller's view goes into it.
    void setWindow(QWidget* window);
    browser::MainTamblinView* tamblinView() const { return m_tamblinView.get(); }
    storage::CoreObj* coreObj() const { return m_coreObj; }

    bool m_bAlreadyLoaded = false;
    bool bCanSendLastEvent = false;

    // The sample projects in the order they are installed.
    static const std::vector<std::string>& sampleNames();

private:
    void showAlert(const std::string& title, const std::string& message, int tag);
    void installUncaughtExceptionHandler();
    void observeDefaults();

    AppServices m_services;
    storage::CoreObj* m_coreObj = nullptr;
    std::vector<gallery::GalleryCategory> m_galleryCategories;
    QWidget* m_window = nullptr;
    std::unique_ptr<browser::MainTamblinView> m_tamblinView;
    std::uint64_t m_defaultsObserver = 0;
};

// The text form the platform gives a device token: lower-case hexadecimal
// in groups of eight digits, separated by blanks, in angle brackets.
std::string deviceTokenDescription(const std::vector<std::uint8_t>& token);
// The token as stored: that text without "<", ">" and blanks.
std::string formatDeviceToken(const std::string& description);
// A payload as the push relay delivers it (JSON text) handed to the
// delegate; false, with a log line, when the text does not parse.
bool receiveRemoteNotificationText(Tamblin_IPadAppDelegate& delegate, const std::string& payloadJson);

} // namespace tamblin::app
