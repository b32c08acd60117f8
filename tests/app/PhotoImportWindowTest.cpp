// Photos into the window: which drops ask for an import, and the import
// behind its progress dialog handing the finished project over.
#include "app/desktop/MainWindow.h"
#include "app/desktop/PhotoImportDialog.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace tamblin::test {
namespace {

namespace fs = std::filesystem;

TEST(PhotoImportWindow, DroppedPhotosAndFoldersAreImportedTogether)
{
    TempDir folder;
    std::vector<std::string> calls;
    app::MainWindow::Actions actions;
    actions.open = [&](const QString& path) { calls.push_back("open " + path.toStdString()); };
    actions.importPhotos = [&](const QStringList& paths) { calls.push_back("import " + paths.join(' ').toStdString()); };
    app::MainWindow window(std::move(actions));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/data/IMG_1.JPG"), QUrl::fromLocalFile("/data/notes.txt"),
                  QUrl::fromLocalFile("/data/IMG_2.heic"), QUrl::fromLocalFile(QString::fromStdString(folder.path())),
                  QUrl::fromLocalFile("/data/scene.3dp"), QUrl("https://example.com/IMG_3.jpg")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"open /data/scene.3dp", "import /data/IMG_1.JPG /data/IMG_2.heic " + folder.path()}));
}

TEST(PhotoImportWindow, TheImportEndsWithTheProjectHandedOver)
{
    TempDir home;
    const std::string photos = home.file("photos");
    const std::string documents = home.file("Documents");
    fs::create_directories(photos);
    fs::create_directories(documents);
    for (int i = 0; i < 5; ++i) {
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(i * 60, 200, 200));
        ASSERT_TRUE(photo.save(QString::fromStdString(photos + "/p" + std::to_string(i) + ".jpg")));
    }
    QWidget parent;
    std::string handedOver;
    QEventLoop loop;
    app::PhotoImportDialog::Setup setup;
    setup.documents = documents;
    setup.iconSide = 120;
    setup.parent = &parent;
    setup.done = [&](const std::string& name) {
        handedOver = name;
        loop.quit();
    };
    app::PhotoImportDialog import(std::move(setup));
    import.start({QString::fromStdString(photos)});
    EXPECT_TRUE(import.running());
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_FALSE(handedOver.empty()) << "the import never ended";
    EXPECT_FALSE(import.running());
    int written = 0;
    for (const auto& entry : fs::directory_iterator(documents + "/" + handedOver)) {
        written += entry.path().filename().string().rfind("image_", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(written, 5);
    QApplication::processEvents();
    for (QProgressDialog* dialog : parent.findChildren<QProgressDialog*>()) {
        EXPECT_FALSE(dialog->isVisible()) << "the progress dialog closes with the import";
    }
}

} // namespace
} // namespace tamblin::test
