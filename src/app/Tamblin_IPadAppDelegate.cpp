/*
 * Runs the program's lifecycle. The constructor records itself as the process-wide delegate.
 * Launching builds the main controller from the injected services, puts it in the window, makes
 * the documents and inbox folders, registers the samples, asks for push registration and starts
 * the controller. Leaving the foreground saves the user data through the store, and the controller
 * and notification center are told of foreground changes. Alerts go through the alert service when
 * there is one, else to the log.
 */
#include "app/Tamblin_IPadAppDelegate.h"

#include "browser/MainTamblinView.h"
#include "platform/Alerts.h"
#include "platform/Device.h"
#include "platform/FlurryManager.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"

#include <QVBoxLayout>
#include <QWidget>

namespace tamblin::app {

namespace {

// Set by each constructor and cleared only by the delegate it points at, so destroying an older
// delegate leaves a newer one's pointer in place.
Tamblin_IPadAppDelegate* g_appDelegate = nullptr;

// The system version read as a number ("12.0" -> 12).
double systemVersionNumber(const std::string& version) { return std::strtod(version.c_str(), nullptr); }

} // namespace

Tamblin_IPadAppDelegate::Tamblin_IPadAppDelegate(AppServices services) : m_services(std::move(services)) { g_appDelegate = this; }

Tamblin_IPadAppDelegate::~Tamblin_IPadAppDelegate()
{
    // An observer id of 0 means none was added.
    if (m_defaultsObserver != 0 && m_services.defaults) {
        m_services.defaults->removeObserver(m_defaultsObserver);
    }
    if (g_appDelegate == this) {
        g_appDelegate = nullptr;
    }
}

Tamblin_IPadAppDelegate* Tamblin_IPadAppDelegate::appDelegate() { return g_appDelegate; }

void Tamblin_IPadAppDelegate::setGalleryCategories(std::vector<gallery::GalleryCategory> categories)
{
    m_galleryCategories = std::move(categories);
}

QWidget* Tamblin_IPadAppDelegate::window() const { return m_window; }

void Tamblin_IPadAppDelegate::setWindow(QWidget* window) { m_window = window; }

bool Tamblin_IPadAppDelegate::applicationDidFinishLaunchingWithOptions()
{
    finishLaunchingApplication();
    return true;
}

void Tamblin_IPadAppDelegate::finishLaunchingApplication()
{
    // Stays false until the controller has started; applicationOpenURL runs this whole launch
    // again while the flag is false.
    m_bAlreadyLoaded = false;
    setGalleryCategories(gallery::buildGalleryCategories());

    const platform::Device& device = *m_services.device;
    const bool tablet = device.isTablet();
    browser::MainTamblinViewServices controllerServices;
    controllerServices.defaults = m_services.defaults;
    controllerServices.flurry = m_services.flurry;
    controllerServices.marketplace = m_services.marketplace;
    controllerServices.tablet = tablet;
    controllerServices.orientation = static_cast<int>(device.orientation());
    // This is the larger screen dimension whatever the orientation: a 640x1136 handset gives 1136
    // and therefore a 320x568 portrait size.
    controllerServices.longSidePixels = std::max(device.screenWidth(), device.screenHeight());
    // In points, held upright; a phone whose long side has 1136 pixels is
    // the taller one, as the viewer takes it too.
    controllerServices.portraitSize
        = tablet ? QSize(768, 1024) : QSize(320, controllerServices.longSidePixels >= 1136 ? 568 : 480);
    controllerServices.version = m_services.bundleVersion;
    controllerServices.dataFolder = platform::paths::documents();

    // The store first: the controller reads the registry when it builds.
    m_coreObj = m_services.coreObj;
    controllerServices.coreObj = m_coreObj;
    m_tamblinView
        = std::make_unique<browser::MainTamblinView>(tablet ? "MainTamblinView" : "MainTamblinView-Iphone", controllerServices);
    if (m_services.installChildScreens) {
        m_services.installChildScreens(*m_tamblinView);
    }
    // Before system version 6 the view was added as a subview; from 6 on it is
    // the root view. Here both mean: the controller fills the window.
    (void)systemVersionNumber(device.systemVersion());
    if (m_window) {
        // Reuses the window's layout when it has one, else makes a vertical one on the window;
        // zero margins let the controller fill it.
        auto* layout = m_window->layout() ? m_window->layout() : new QVBoxLayout(m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_tamblinView->setParent(m_window);
        layout->addWidget(m_tamblinView.get());
    }

    storage::FileUtil files;
    files.CreateDirectory(platform::paths::documents());
    files.CreateDirectory(platform::paths::inbox());
    for (const std::string& name : sampleNames()) {
        // Each sample's resource prefix is its own name, with one texture.
        addSampleProject(name, name, 1);
    }
    if (m_services.registerForRemoteNotifications) {
        m_services.registerForRemoteNotifications();
    }
    // The controller is started after the samples are registered, so the store already lists them.
    m_tamblinView->LaunchApplication("START");
    m_bAlreadyLoaded = true;
    storage::FileUtil::addSkipBackupAttributeToItemAtURL(platform::paths::documents(), device.systemVersion());
}

void Tamblin_IPadAppDelegate::applicationWillResignActive()
{
    // Saves first, then lets the controller and the resign-active observers react.
    m_coreObj->SaveUserData();
    if (m_tamblinView) {
        m_tamblinView->willEnterBackground();
    }
    platform::NotificationCenter::shared().post(platform::kApplicationWillResignActive);
}

void Tamblin_IPadAppDelegate::applicationDidEnterBackground() { m_coreObj->SaveUserData(); }

void Tamblin_IPadAppDelegate::applicationWillEnterForeground()
{
    if (m_tamblinView) {
        m_tamblinView->willEnterForeground();
    }
    platform::NotificationCenter::shared().post(platform::kApplicationWillEnterForeground);
}

void Tamblin_IPadAppDelegate::applicationWillTerminate()
{
    // The store is checked here because terminating can come before a launch has set it.
    if (m_coreObj) {
        m_coreObj->SaveUserData();
    }
}

void Tamblin_IPadAppDelegate::showAlert(const std::string& title, const std::string& message, int tag)
{
    if (!m_services.alerts) {
        platform::log::warning(title + ": " + message);
        return;
    }
    // Tag 2 gets a lower-case "ok" button and every other tag "OK"; a click comes back with the
    // same tag and the button's index.
    m_services.alerts->show({title, message, {tag == 2 ? "ok" : "OK"}, tag},
                            [this, tag](int index) { alertViewClickedButtonAtIndex(tag, index); });
}

} // namespace tamblin::app
