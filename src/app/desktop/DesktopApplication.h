#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tamblin::platform {
class Alerts;
}

namespace tamblin::app {

class MainWindow;
class PhotoImportDialog;
class PushRelayClient;
class SingleInstance;
class TerminalAlerts;
class Tamblin_IPadAppDelegate;

// The program as a person runs it: the window at the device's size, the
// delegate started in it, lifecycle events from Qt, push payloads from the
// relay, files handed over by later `tamblin open` runs and by drops.
class DesktopApplication : public QObject {
public:
    DesktopApplication();
    ~DesktopApplication() override;

    // Shows the window (unless headless), starts the program and runs the
    // event loop. A file, when given, is opened once started. Headless: the
    // loop ends once that file's import has finished, alerts are written to
    // standard error, and a failed import answers 1.
    int run(const QString& fileToOpen, bool headless);
    // Brings a scene package in as mail would; false with a message shown
    // when it cannot.
    bool openFile(const QString& path);

    // After run(): the device class chosen from the menu, for which the
    // program is to start again; none when it simply ended.
    std::optional<bool> restartAsTablet() const { return m_restartAsTablet; }

    Tamblin_IPadAppDelegate* delegate() const { return m_delegate.get(); }
    MainWindow* window() const { return m_window.get(); }

private:
    void connectLifecycle();
    void turn(int orientation);
    void switchDevice(bool tablet);
    void registerForPush();
    void importPhotos(const QStringList& paths);

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Tamblin_IPadAppDelegate> m_delegate;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<PushRelayClient> m_push;
    std::unique_ptr<TerminalAlerts> m_terminalAlerts;
    std::unique_ptr<PhotoImportDialog> m_photoImport;
    bool m_active = false;
    platform::Alerts* m_previousAlerts = nullptr;
    std::optional<bool> m_restartAsTablet;
};

} // namespace tamblin::app
