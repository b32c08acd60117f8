/*
 * Connects the desktop window to the app delegate. The constructor builds the window with action
 * callbacks that send menu choices, keys and drops on to the delegate's main controller. run()
 * then creates the single-instance listener, the delegate and the lifecycle connections before it
 * enters the Qt event loop. Most callbacks that reach the controller check m_delegate first,
 * because it stays null until run() creates it. Every opened file goes through deliverToInbox and
 * then to the delegate as a URL. A headless run sends alerts to the terminal and uses a timer on
 * the controller to end the loop once the import is over.
 */
#include "app/desktop/DesktopApplication.h"

#include "app/ApplicationServices.h"
#include "app/Tamblin_IPadAppDelegate.h"
#include "app/desktop/InboxDelivery.h"
#include "app/desktop/MainWindow.h"
#include "app/desktop/PhotoImportDialog.h"
#include "app/desktop/PushRelayClient.h"
#include "app/desktop/SingleInstance.h"
#include "app/desktop/TerminalAlerts.h"
#include "app/desktop/VideoImport.h"
#include "browser/CaptureScreenAdapter.h"
#include "browser/ChildScreens.h"
#include "browser/MainTamblinView.h"
#include "capture/PhotoFiles.h"
#include "platform/Alerts.h"
#include "platform/Device.h"
#include "platform/FlurryManager.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <iostream>

namespace tamblin::app {

namespace {
// How long a headless `tamblin open` waits for its import.
constexpr int kHeadlessImportLimitMs = 120000;
// The title of the alert with which an import of a package fails.
constexpr const char* kImportFailedTitle = "Receiving file";
} // namespace

DesktopApplication::DesktopApplication()
{
    // Each callback captures this, so the window must not outlive this object; m_window is
    // destroyed along with it.
    MainWindow::Actions actions;
    actions.open = [this](const QString& path) { openFile(path); };
    actions.importPhotos = [this](const QStringList& paths) { importPhotos(paths); };
    actions.turn = [this](int orientation) { turn(orientation); };
    actions.switchDevice = [this](bool tablet) { switchDevice(tablet); };
    actions.about = [this] {
        if (m_delegate && m_delegate->tamblinView()) {
            m_delegate->tamblinView()->GoToAbout();
        }
    };
    actions.back = [this] {
        if (m_delegate && m_delegate->tamblinView()) {
            m_delegate->tamblinView()->closeTopHelpScreen();
        }
    };
    // Gives the Scene menu the open viewer's window menu. It answers null when there is no
    // controller or viewer, or when the viewer is closed, and the window then shows a placeholder.
    actions.sceneMenu = [this]() -> QMenu* {
        browser::MainTamblinView* controller = m_delegate ? m_delegate->tamblinView() : nullptr;
        browser::ViewerScreen* viewer = controller ? controller->viewerScreen() : nullptr;
        return viewer && viewer->isOpen() ? viewer->windowMenu() : nullptr;
    };
    actions.importVideo = [this](const QString& path) {
        if (m_delegate && m_delegate->tamblinView()) {
            // m_window exists from the constructor on, before any action can fire, so it is
            // dereferenced without a check.
            importVideo(*m_delegate->tamblinView(), *m_window, path);
        }
    };
    // The window sees cameras only as (id, name) pairs; this turns each browser camera choice into
    // one.
    actions.cameras = [] {
        std::vector<std::pair<std::string, std::string>> cameras;
        for (const browser::CameraChoice& choice : browser::cameraChoices()) {
            cameras.emplace_back(choice.id, choice.name);
        }
        return cameras;
    };
    actions.chosenCamera = [] { return browser::chosenCamera(); };
    actions.chooseCamera = [this](const std::string& id) {
        if (m_delegate && m_delegate->tamblinView()) {
            browser::chooseCamera(*m_delegate->tamblinView(), id);
        }
    };
    // Stores the switch in the standard user defaults under the same key that run() reads to set
    // the menu check.
    actions.analytics = [](bool on) { platform::UserDefaults::standard().setBool(platform::kIsFlurryEnabled, on); };
    m_window = std::make_unique<MainWindow>(std::move(actions));
    // The browser's own import-video entry opens the same dialog as File > Import Video...; the
    // destructor clears this callback again.
    browser::setImportVideoAction([this] { m_window->chooseVideo(); });
}

DesktopApplication::~DesktopApplication()
{
    // An import under way stops before the controller it reports to goes.
    m_photoImport.reset();
    // Cleared early, so the browser holds no callback into this object once destruction is under
    // way.
    browser::setImportVideoAction(nullptr);
    // The controller lives in the window: the delegate lets go of it first.
    m_push.reset();
    m_delegate.reset();
    // The previous sink is put back only while the terminal sink is still installed; a sink set
    // since then stays.
    if (m_terminalAlerts && platform::Alerts::shared() == m_terminalAlerts.get()) {
        platform::Alerts::setShared(m_previousAlerts);
    }
}

// Does nothing before the delegate has a controller. The menu's codes 1 to 4 are cast straight to
// platform::Orientation. After rotating, the window takes the controller's screen size for that
// orientation.
void DesktopApplication::turn(int orientation)
{
    browser::MainTamblinView* controller = m_delegate ? m_delegate->tamblinView() : nullptr;
    if (!controller) {
        return;
    }
    platform::Device::shared().setOrientation(static_cast<platform::Orientation>(orientation));
    controller->rotateTo(orientation);
    m_window->setScreenSize(controller->screenSize(orientation));
    m_window->setOrientationChecked(orientation);
}

void DesktopApplication::switchDevice(bool tablet)
{
    // Choosing the class that is already running returns at once, so no restart is asked for.
    if (tablet == platform::Device::shared().isTablet()) {
        return;
    }
    // The device class picks the layouts, the capture method and the
    // service's client credentials, each read once at start: the program
    // ends as it does on Quit (the user data saved) and starts again as the
    // other class.
    m_restartAsTablet = tablet;
    // This ends exec() in run(); the caller reads restartAsTablet() afterwards to start again.
    QApplication::quit();
}

void DesktopApplication::importPhotos(const QStringList& paths)
{
    browser::MainTamblinView* controller = m_delegate ? m_delegate->tamblinView() : nullptr;
    if (!controller) {
        return;
    }
    // The dialog is made once and kept, and its start() ignores new paths while an import runs.
    // The controller is looked up again through the lambda each time an import finishes, and none
    // is used once the delegate is gone.
    if (!m_photoImport) {
        m_photoImport = std::make_unique<PhotoImportDialog>(
            windowPhotoImportSetup([this] { return m_delegate ? m_delegate->tamblinView() : nullptr; }, m_window.get()));
    }
    m_photoImport->start(paths);
}

// Installed in run() as the delegate's registerForRemoteNotifications service; a second call
// replaces the earlier client.
void DesktopApplication::registerForPush() { m_push = startPushRelayClient(*m_delegate); }

void DesktopApplication::connectLifecycle()
{
    // m_active passes on only changes between active and not active. For example, going from
    // Active to Inactive sends only resign. A later Hidden then sends nothing, because m_active is
    // already false. Background is reported only when the first non-active state is Hidden or
    // Suspended.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && !m_active) {
            m_active = true;
            m_delegate->applicationWillEnterForeground();
            m_delegate->applicationDidBecomeActive();
        } else if (state != Qt::ApplicationActive && m_active) {
            m_active = false;
            m_delegate->applicationWillResignActive();
            if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
                m_delegate->applicationDidEnterBackground();
            }
        }
    });
    // aboutToQuit fires both for Quit and for the quit that switchDevice asks for, so the
    // delegate's terminate call runs before either.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_delegate->applicationWillTerminate(); });
}

bool DesktopApplication::openFile(const QString& path)
{
    std::string error;
    // The path is made absolute first, so a relative command-line path resolves against the
    // working directory. The delegate gets the inbox copy's path, not the original. On failure the
    // reason is logged and, when an alert sink exists, shown.
    const std::optional<std::string> delivered = deliverToInbox(QFileInfo(path).absoluteFilePath().toStdString(), &error);
    if (!delivered) {
        platform::log::warning(error);
        if (platform::Alerts* alerts = platform::Alerts::shared()) {
            alerts->show({"Cannot Open", error, {"OK"}, 1});
        }
        return false;
    }
    return m_delegate->applicationOpenURL(*delivered);
}

int DesktopApplication::run(const QString& fileToOpen, bool headless)
{
    // A later launch hands its file over here. The window is raised, and a non-empty path is
    // opened the way a drop would be.
    m_instance = std::make_unique<SingleInstance>([this](const QString& path) {
        m_window->raise();
        m_window->activateWindow();
        if (!path.isEmpty()) {
            openFile(path);
        }
    });
    std::string error;
    // A failure to listen ends the program with 1 before any delegate exists.
    if (!m_instance->listen(&error)) {
        platform::log::error(error);
        return 1;
    }
    if (headless) {
        // Nobody would see an alert: each becomes a line on the terminal.
        m_terminalAlerts = std::make_unique<TerminalAlerts>(std::cerr);
        // Remembered so the destructor can restore it.
        m_previousAlerts = platform::Alerts::shared();
        platform::Alerts::setShared(m_terminalAlerts.get());
    }
    AppServices services = processAppServices();
    services.registerForRemoteNotifications = [this] { registerForPush(); };
    m_delegate = std::make_unique<Tamblin_IPadAppDelegate>(services);
    // The delegate gets the window's screen widget before it launches. Only after launching does
    // it have a controller to size the window from.
    m_delegate->setWindow(m_window->screen());
    m_delegate->applicationDidFinishLaunchingWithOptions();
    browser::MainTamblinView* controller = m_delegate->tamblinView();
    // The menu checks are set from the launched state. These setters trigger no actions back into
    // this object.
    m_window->setScreenSize(controller->screenSize(controller->interfaceOrientation()));
    m_window->setTabletChecked(platform::Device::shared().isTablet());
    m_window->setOrientationChecked(controller->interfaceOrientation());
    // Analytics show as off unless the defaults hold true.
    m_window->setAnalyticsChecked(services.defaults->boolean(platform::kIsFlurryEnabled).value_or(false));
    // Connected only now, because the handlers dereference m_delegate.
    connectLifecycle();
    if (!headless) {
        m_window->show();
    }
    // The platform reports the first activation itself; later changes come
    // from the window system.
    m_active = true;
    m_delegate->applicationDidBecomeActive();

    if (!fileToOpen.isEmpty()) {
        // A headless run without a workflow cannot import, so it fails with 1 before trying. A
        // windowed run goes on to openFile.
        if (headless && !controller->workflow()) {
            platform::log::error("this build cannot read scene packages yet: nothing imported");
            return 1;
        }
        // A failed open ends a headless run with 1. In a window the alert has been shown and the
        // loop runs anyway.
        if (!openFile(fileToOpen) && headless) {
            return 1;
        }
    }
    if (headless) {
        // The import has ended when the loading screen it opened is gone,
        // or when the viewer shows the imported scene (over the loading
        // screen, which goes only when the viewer closes).
        auto* watch = new QTimer(this);
        // Checks every 200 ms; quit() makes exec() return 0.
        connect(watch, &QTimer::timeout, this, [controller] {
            const browser::ViewerScreen* viewer = controller->viewerScreen();
            if (!controller->isLoading() || (viewer && viewer->isOpen())) {
                QApplication::quit();
            }
        });
        watch->start(200);
        // If 120 s pass first, exec() returns 1, which run() passes on.
        QTimer::singleShot(kHeadlessImportLimitMs, this, [] {
            platform::log::error("the import did not finish in time");
            QApplication::exit(1);
        });
    }
    const int status = QApplication::exec();
    // An import can fail by alert while the loop still ends with 0. An alert with
    // kImportFailedTitle seen by the terminal sink turns that 0 into 1. m_terminalAlerts exists
    // whenever headless is set.
    if (headless && status == 0 && m_terminalAlerts->wasShown(kImportFailedTitle)) {
        return 1;
    }
    return status;
}

} // namespace tamblin::app
