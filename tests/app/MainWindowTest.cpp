// The window's own wiring: which drops it takes and what each of its keys
// asks the program to do.
#include "app/desktop/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace tamblin::test {
namespace {

struct Recorded {
    std::vector<std::string> calls;

    app::MainWindow::Actions actions()
    {
        app::MainWindow::Actions actions;
        actions.open = [this](const QString& path) { calls.push_back("open " + path.toStdString()); };
        actions.turn = [this](int code) { calls.push_back("turn " + std::to_string(code)); };
        actions.switchDevice = [this](bool tablet) { calls.push_back(tablet ? "tablet" : "phone"); };
        actions.about = [this] { calls.push_back("about"); };
        actions.analytics = [this](bool on) { calls.push_back(on ? "analytics on" : "analytics off"); };
        actions.back = [this] { calls.push_back("back"); };
        return actions;
    }
};

QAction* actionFor(QWidget& window, const QKeySequence& keys)
{
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->shortcut() == keys) {
            return action;
        }
    }
    return nullptr;
}

TEST(MainWindow, KeysAskForTheirActions)
{
    Recorded recorded;
    app::MainWindow window(recorded.actions());
    window.setTabletChecked(true);
    const struct {
        QKeySequence keys;
        const char* call;
    } cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_1), "turn 1"},
        {QKeySequence(Qt::CTRL | Qt::Key_4), "turn 4"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), "phone"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), "tablet"},
        {QKeySequence(Qt::Key_Escape), "back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.toString().toStdString());
        QAction* action = actionFor(window, c.keys);
        ASSERT_NE(action, nullptr);
        recorded.calls.clear();
        action->trigger();
        EXPECT_EQ(recorded.calls, std::vector<std::string>{c.call});
    }
    // Marking the class or the orientation from the program is no request
    // to switch or turn; one of each is marked.
    recorded.calls.clear();
    window.setTabletChecked(false);
    window.setOrientationChecked(2);
    EXPECT_TRUE(actionFor(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P))->isChecked());
    EXPECT_FALSE(actionFor(window, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T))->isChecked());
    EXPECT_TRUE(actionFor(window, QKeySequence(Qt::CTRL | Qt::Key_2))->isChecked());
    EXPECT_FALSE(actionFor(window, QKeySequence(Qt::CTRL | Qt::Key_4))->isChecked());
    EXPECT_TRUE(recorded.calls.empty());
}

TEST(MainWindow, TakesOnlyLocalScenePackagesFromADrop)
{
    Recorded recorded;
    app::MainWindow window(recorded.actions());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/data/a.3dp"), QUrl::fromLocalFile("/data/notes.txt"), QUrl::fromLocalFile("/data/B.3DP"),
                  QUrl("https://example.com/c.3dp")});
    // A drop arrives after its drag has been let in.
    QDragEnterEvent enterWithPackages(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enterWithPackages);
    EXPECT_TRUE(enterWithPackages.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"open /data/a.3dp", "open /data/B.3DP"}));

    // A drag of anything else is refused before it is dropped.
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile("/data/notes.txt")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

// The Scene menu follows the screen: the viewer's own actions while a scene
// is shown (the very actions, so "Export..." runs the viewer's export), a
// disabled hint otherwise; it is refilled each time it opens.
TEST(MainWindow, SceneMenuOffersWhatTheShownSceneOffers)
{
    Recorded recorded;
    QMenu viewerMenu;
    QMenu* shown = nullptr;
    app::MainWindow::Actions actions = recorded.actions();
    actions.sceneMenu = [&shown] { return shown; };
    app::MainWindow window(std::move(actions));
    QMenu* scene = nullptr;
    for (QAction* action : window.menuBar()->actions()) {
        scene = action->text() == "&Scene" ? action->menu() : scene;
    }
    ASSERT_NE(scene, nullptr);
    const auto open = [&] {
        emit scene->aboutToShow();
        std::vector<std::string> texts;
        for (QAction* action : scene->actions()) {
            texts.push_back((action->isEnabled() ? "" : "disabled: ") + action->text().toStdString());
        }
        return texts;
    };
    const std::vector<std::string> hint{"disabled: Open a scene to share or export it"};
    EXPECT_EQ(open(), hint);

    int exported = 0;
    viewerMenu.addAction("Save Image");
    QObject::connect(viewerMenu.addAction("Export..."), &QAction::triggered, [&exported] { ++exported; });
    shown = &viewerMenu;
    EXPECT_EQ(open(), (std::vector<std::string>{"Save Image", "Export..."}));
    scene->actions().back()->trigger();
    EXPECT_EQ(exported, 1);
    // Opening it again lists the actions once, and the viewer keeps its own.
    EXPECT_EQ(open().size(), 2u);
    EXPECT_EQ(viewerMenu.actions().size(), 2);

    shown = nullptr;
    EXPECT_EQ(open(), hint);
    EXPECT_EQ(viewerMenu.actions().size(), 2);
}

TEST(MainWindow, ADeviceScreenLargerThanTheDesktopIsScaledToFit)
{
    struct Case {
        QSize device;
        QSize room;
        int chrome;
        double scale;
    };
    const Case cases[] = {
        {{1024, 768}, {1280, 1024}, 30, 1.0}, // fits
        {{768, 1024}, {1280, 1024}, 24, 1000.0 / 1024}, // too tall by the menu bar
        {{768, 1024}, {600, 1200}, 24, 600.0 / 768}, // too wide
        {{768, 1024}, {}, 24, 1.0}, // no desktop to fit
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(app::MainWindow::fitScale(c.device, c.room, c.chrome), c.scale)
            << c.device.width() << "x" << c.device.height() << " in " << c.room.width() << "x" << c.room.height();
    }
}

} // namespace
} // namespace tamblin::test
