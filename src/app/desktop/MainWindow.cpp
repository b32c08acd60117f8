/*
 * Builds the desktop window around a plain widget that stands for the device screen. Its menus,
 * shortcuts and drop handling do nothing themselves but call the Actions callbacks given at
 * construction. The Scene and Camera menus are rebuilt each time they open. setScreenSize fixes
 * the screen widget at the device's size in points. When the desktop is too small, the widget
 * moves into a QGraphicsView scaled by fitScale, and showScaled switches between the two layouts,
 * with m_scaled null while unscaled. An accepted close quits the application.
 */
#include "app/desktop/MainWindow.h"

#include "app/desktop/PhotoImportDialog.h"
#include "app/desktop/VideoImport.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tamblin::app {

namespace {

// Only local files count. The package test looks at the name alone, in any case; deliverToInbox
// checks it again.
bool isScenePackage(const QUrl& url) { return url.isLocalFile() && url.toLocalFile().endsWith(".3dp", Qt::CaseInsensitive); }
bool isPhoto(const QUrl& url) { return url.isLocalFile() && PhotoImportDialog::isPhotoOrFolder(url.toLocalFile()); }

bool isVideo(const QUrl& url) { return url.isLocalFile() && looksLikeVideo(url.toLocalFile()); }

} // namespace

MainWindow::MainWindow(Actions actions) : m_actions(std::move(actions)), m_screen(new QWidget(this))
{
    setWindowTitle(QStringLiteral("Tamblin"));
    setCentralWidget(m_screen);
    setAcceptDrops(true);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // A cancelled dialog answers an empty path, which is ignored.
    file->addAction(QStringLiteral("&Open Scene Package..."), QKeySequence::Open, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Scene Package"), QString(),
                                                          QStringLiteral("Scene packages (*.3dp)"));
        if (!path.isEmpty()) {
            m_actions.open(path);
        }
    });
    file->addAction(QStringLiteral("Import &Photos..."), this, [this] {
        const QStringList paths
            = QFileDialog::getOpenFileNames(this, QStringLiteral("Import Photos"), QString(), PhotoImportDialog::nameFilter());
        if (!paths.isEmpty() && m_actions.importPhotos) {
            m_actions.importPhotos(paths);
        }
    });
    file->addAction(QStringLiteral("Import &Video..."), this, [this] { chooseVideo(); });
    file->addSeparator();
    file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, this, [this] { close(); });

    // Filled as it opens: the viewer comes and goes with the screens.
    QMenu* scene = menuBar()->addMenu(QStringLiteral("&Scene"));
    connect(scene, &QMenu::aboutToShow, this, [this, scene] { fillSceneMenu(*scene); });
    fillSceneMenu(*scene);

    QMenu* device = menuBar()->addMenu(QStringLiteral("&Device"));
    const char* const names[] = {"&Portrait", "Portrait &Upside Down", "Landscape &Left", "Landscape &Right"};
    // The group is exclusive by default, so only one orientation is checked at a time.
    auto* heldAs = new QActionGroup(this);
    // Codes 1 to 4 index names and m_orientations at code - 1. Adding the code to Qt::Key_0 gives
    // the shortcuts Ctrl+1 to Ctrl+4.
    for (int code = 1; code <= 4; ++code) {
        QAction* turn = device->addAction(QString::fromLatin1(names[code - 1]), QKeySequence(Qt::CTRL | (Qt::Key_0 + code)), this,
                                          [this, code] { m_actions.turn(code); });
        turn->setCheckable(true);
        heldAs->addAction(turn);
        m_orientations[code - 1] = turn;
    }
    device->addSeparator();
    auto* deviceClass = new QActionGroup(this);
    m_tablet = device->addAction(QStringLiteral("&Tablet"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), this,
                                 [this] { m_actions.switchDevice(true); });
    m_phone = device->addAction(QStringLiteral("P&hone"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this,
                                [this] { m_actions.switchDevice(false); });
    for (QAction* action : {m_tablet, m_phone}) {
        action->setCheckable(true);
        deviceClass->addAction(action);
    }
    device->addSeparator();
    // Listed as it opens: cameras come and go.
    QMenu* cameras = device->addMenu(QStringLiteral("&Camera"));
    connect(cameras, &QMenu::aboutToShow, this, [this, cameras] { fillCameraMenu(*cameras); });

    // This action has no menu entry. Adding it to the window makes Escape work anywhere in the
    // window.
    auto* back = new QAction(this);
    back->setShortcut(Qt::Key_Escape);
    connect(back, &QAction::triggered, this, [this] { m_actions.back(); });
    addAction(back);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    m_analytics = help->addAction(QStringLiteral("Usage &Analytics"));
    m_analytics->setCheckable(true);
    // toggled fires on every change. setAnalyticsChecked blocks signals, so setting the check from
    // stored defaults writes nothing back.
    connect(m_analytics, &QAction::toggled, this, [this](bool on) { m_actions.analytics(on); });
    help->addAction(QStringLiteral("&About Tamblin"), this, [this] { m_actions.about(); });
}

void MainWindow::fillSceneMenu(QMenu& menu) const
{
    // The scene's own actions are shared, not copied: clearing deletes only
    // the placeholder this menu owns.
    menu.clear();
    QMenu* shown = m_actions.sceneMenu ? m_actions.sceneMenu() : nullptr;
    // An empty scene menu counts as none, and the disabled hint is shown instead.
    if (shown && !shown->actions().isEmpty()) {
        menu.addActions(shown->actions());
        return;
    }
    menu.addAction(QStringLiteral("Open a scene to share or export it"))->setEnabled(false);
}

void MainWindow::fillCameraMenu(QMenu& menu) const
{
    menu.clear();
    if (!m_actions.cameras) {
        return;
    }
    const std::string chosen = m_actions.chosenCamera ? m_actions.chosenCamera() : std::string();
    // Parented to the menu; checks within it are exclusive.
    auto* group = new QActionGroup(&menu);
    for (const auto& [id, name] : m_actions.cameras()) {
        QAction* action = menu.addAction(QString::fromStdString(name));
        action->setCheckable(true);
        // No item is checked when chosenCamera is missing or names no listed id.
        action->setChecked(id == chosen);
        group->addAction(action);
        // id is copied into the lambda, because the vector that cameras() returned is a temporary
        // gone after the loop.
        connect(action, &QAction::triggered, this, [this, id = id] { m_actions.chooseCamera(id); });
    }
}

void MainWindow::chooseVideo()
{
    const QString path
        = QFileDialog::getOpenFileName(this, QStringLiteral("Import Video"), QString(),
                                       QStringLiteral("Videos (*.mp4 *.m4v *.mov *.mkv *.webm *.avi *.3gp);;All files (*)"));
    if (!path.isEmpty() && m_actions.importVideo) {
        m_actions.importVideo(path);
    }
}

void MainWindow::setScreenSize(QSize size)
{
    // The screen widget keeps the device's size in points, whether or not it is shown scaled.
    m_screen->setFixedSize(size);
    // An offscreen platform has no desktop to fit.
    const QScreen* desktop = QGuiApplication::platformName() == QLatin1String("offscreen") ? nullptr : QWidget::screen();
    const QSize room = desktop != nullptr ? desktop->availableGeometry().size() : QSize();
    // The frame height is whatever the window system adds above and below the client area, clamped
    // at 0 below.
    const int frame = frameGeometry().height() - geometry().height();
    showScaled(size, fitScale(size, room, menuBar()->sizeHint().height() + std::max(0, frame)));
    adjustSize();
    // Fixing the window at its size hint keeps it from being resized away from the device size.
    setFixedSize(sizeHint());
}

double MainWindow::fitScale(QSize device, QSize room, int chromeHeight)
{
    // An unknown room (an offscreen platform) or an empty device answers 1, so the screen is not
    // scaled.
    if (room.isEmpty() || device.isEmpty()) {
        return 1;
    }
    const double across = double(room.width()) / device.width();
    // Example: device 1024x1366, room 1920x1040, chrome 60. Across is 1.875 and down is 980/1366 ≈
    // 0.717, so 0.717 is returned. The clamp never enlarges and never goes below 0.1.
    const double down = double(room.height() - chromeHeight) / device.height();
    return std::clamp(std::min(across, down), 0.1, 1.0);
}

void MainWindow::showScaled(QSize size, double scale)
{
    // To unscale, the screen is taken out of its proxy and made the central widget again before
    // the view is deleted. Otherwise deleting the view and its scene would delete the screen too.
    if (scale >= 1) {
        if (m_scaled != nullptr) {
            // Back to the screen itself, unscaled.
            if (QGraphicsProxyWidget* proxy = m_screen->graphicsProxyWidget()) {
                proxy->setWidget(nullptr);
            }
            QWidget* view = takeCentralWidget();
            m_scaled = nullptr;
            setCentralWidget(m_screen);
            m_screen->show();
            delete view;
        }
        return;
    }
    if (m_scaled == nullptr) {
        // addWidget takes only a top-level widget, so the screen is taken out of the window and
        // loses its parent first.
        takeCentralWidget();
        m_screen->setParent(nullptr);
        m_screen->move(0, 0); // below the menu bar no more: at the scene's origin
        m_scaled = new QGraphicsView(this);
        m_scaled->setScene(new QGraphicsScene(m_scaled));
        m_scaled->setFrameShape(QFrame::NoFrame);
        m_scaled->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scaled->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scaled->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_scaled->setRenderHint(QPainter::SmoothPixmapTransform);
        // A plain widget in the scene, not a window with a title bar of its own.
        m_scaled->scene()->addWidget(m_screen)->setWindowFlags(Qt::Widget);
        setCentralWidget(m_scaled);
    }
    // This runs on every call while scaled, so a new size or scale reuses the same view. Example:
    // height 1366 at 0.717 gives ceil(979.4) = 980 pixels.
    m_scaled->scene()->setSceneRect(0, 0, size.width(), size.height());
    m_scaled->setTransform(QTransform::fromScale(scale, scale));
    m_scaled->setFixedSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)));
}

void MainWindow::setAnalyticsChecked(bool on)
{
    const QSignalBlocker quiet(m_analytics);
    m_analytics->setChecked(on);
}

void MainWindow::setOrientationChecked(int orientation)
{
    // Checking sends no "triggered": nothing is asked of the program.
    if (orientation >= 1 && orientation <= 4) {
        // Codes outside 1 to 4 are ignored.
        m_orientations[orientation - 1]->setChecked(true);
    }
}

// The exclusive group unchecks the other class.
void MainWindow::setTabletChecked(bool tablet) { (tablet ? m_tablet : m_phone)->setChecked(true); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window is the program: closing it ends the program, also while
    // one of its alerts is still open.
    QMainWindow::closeEvent(event);
    // A close that the base handler refused keeps the program running.
    if (event->isAccepted()) {
        QCoreApplication::quit();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Accepted if any URL is a package, photo, folder or video. Other URLs in the same drop are
    // ignored in dropEvent.
    if (std::any_of(urls.begin(), urls.end(), isScenePackage) || std::any_of(urls.begin(), urls.end(), isPhoto)
        || std::any_of(urls.begin(), urls.end(), isVideo)) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList photos;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Each URL goes to the first kind it matches. Packages open one at a time, photos and
        // folders gather into one import, and videos import one each.
        if (isScenePackage(url)) {
            m_actions.open(url.toLocalFile());
        } else if (isPhoto(url)) {
            photos << url.toLocalFile();
        } else if (isVideo(url) && m_actions.importVideo) {
            m_actions.importVideo(url.toLocalFile());
        }
    }
    if (!photos.isEmpty() && m_actions.importPhotos) {
        m_actions.importPhotos(photos);
    }
    event->acceptProposedAction();
}

} // namespace tamblin::app
