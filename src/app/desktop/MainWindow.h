#pragma once

#include <QMainWindow>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QGraphicsView;
class QMenu;

namespace tamblin::app {

// The desktop window: the device's screen at its size as the central
// widget, a menu to open a scene package, turn the device (Ctrl+1..4 for
// the orientation codes), switch between tablet and phone (Ctrl+Shift+T,
// Ctrl+Shift+P), show the about screen and switch usage analytics, and
// drops of ".3dp" files and of videos. File > Import Video... films a video
// as a capture; Device > Camera lists the cameras to film with. The Scene menu offers what the screen on show offers
// for its scene (the viewer's share choices and "Export...").
class MainWindow : public QMainWindow {
public:
    struct Actions {
        std::function<void(const QString& path)> open;
        // Photos or folders of photos to make a project of.
        std::function<void(const QStringList& paths)> importPhotos;
        std::function<void(int orientation)> turn;
        std::function<void(bool tablet)> switchDevice;
        std::function<void()> about;
        std::function<void(bool on)> analytics;
        std::function<void()> back;
        // The menu of the scene on screen; null when no scene is shown.
        std::function<QMenu*()> sceneMenu;
        // A video filmed as a capture (File > Import Video..., drops).
        std::function<void(const QString& path)> importVideo;
        // The cameras to film with (identifier, name) and the one chosen.
        std::function<std::vector<std::pair<std::string, std::string>>()> cameras;
        std::function<std::string()> chosenCamera;
        std::function<void(const std::string& id)> chooseCamera;
    };

    explicit MainWindow(Actions actions);

    // The widget the main controller goes into.
    QWidget* screen() const { return m_screen; }
    // Sizes the screen for the device held this way. A device screen taller
    // or wider than the desktop's room is shown scaled down to fit, its
    // points unchanged for the screens inside.
    void setScreenSize(QSize size);
    // The scale that fits a device screen and the window's chrome (menu bar,
    // frame) into the room; 1 when it fits or the room is unknown.
    static double fitScale(QSize device, QSize room, int chromeHeight);
    void setAnalyticsChecked(bool on);
    // Marks the device class the program runs as.
    void setTabletChecked(bool tablet);
    // Marks how the device is held (orientation code 1-4).
    void setOrientationChecked(int orientation);
    // Asks for a video file and imports it (File > Import Video...).
    void chooseVideo();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillSceneMenu(QMenu& menu) const;
    void showScaled(QSize size, double scale);
    void fillCameraMenu(QMenu& menu) const;

    Actions m_actions;
    QWidget* m_screen;
    // Shows the screen scaled while it does not fit; none otherwise.
    QGraphicsView* m_scaled = nullptr;
    QAction* m_analytics;
    std::array<QAction*, 4> m_orientations{};
    QAction* m_tablet;
    QAction* m_phone;
};

} // namespace tamblin::app
