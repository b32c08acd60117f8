#include "DesktopCommand.h"

#include "app/DataFolder.h"
#include "app/desktop/DesktopApplication.h"
#include "app/desktop/SingleInstance.h"
#include "storage/CoreObj.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace tamblin::app {

namespace {

// Runs the window; when the device class was switched from its menu, the
// program replaces itself with a fresh start as that class (same data home,
// no command, so nothing is opened twice).
int runWindow(const QString& fileToOpen, bool headless, std::ostream& err)
{
    std::string error;
    if (!dataFolderWritable(&error)) {
        err << "tamblin: " << error << "\n";
        if (!headless) {
            QMessageBox::critical(nullptr, QStringLiteral("Tamblin"), QString::fromStdString("Tamblin cannot start: " + error));
        }
        return 1;
    }
    std::optional<bool> restartAsTablet;
    int status = 0;
    {
        DesktopApplication desktop;
        status = desktop.run(fileToOpen, headless);
        restartAsTablet = desktop.restartAsTablet();
    }
    if (!restartAsTablet) {
        return status;
    }
    const char* idiom = *restartAsTablet ? "tablet" : "phone";
    setenv("TAMBLIN_DEVICE_IDIOM", idiom, 1);
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    char* const argv[] = {const_cast<char*>(program.constData()), nullptr};
    execv(program.constData(), argv);
    err << "tamblin: cannot start again as a " << idiom << ": " << std::strerror(errno) << "\n";
    return 1;
}

} // namespace

bool hasDisplay() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

int runDesktop(std::ostream& err)
{
    if (!hasDisplay()) {
        err << "tamblin: no display, so the window cannot open (DISPLAY and WAYLAND_DISPLAY are not set).\n"
               "Without one, use the headless commands: screenshot, render, export, open, info, start\n"
               "(tamblin --help lists them).\n";
        return 2;
    }
    // Started again while running: the running window comes to the front.
    if (SingleInstance::sendToRunning(QString())) {
        return 0;
    }
    return runWindow(QString(), false, err);
}

int runOpenCommand(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.size() == 1) {
        // A file manager's launcher with no file: the window alone.
        return runDesktop(err);
    }
    if (arguments.size() != 2) {
        err << "tamblin open: give one scene package (FILE.3dp)\n";
        return 2;
    }
    const QFileInfo file(arguments.at(1));
    if (!file.isFile()) {
        err << "tamblin open: " << arguments.at(1).toStdString() << ": no such file\n";
        return 1;
    }
    if (SingleInstance::sendToRunning(file.absoluteFilePath())) {
        out << "handed " << file.fileName().toStdString() << " to the running tamblin\n";
        return 0;
    }
    const bool headless = !hasDisplay();
    const int status = runWindow(file.absoluteFilePath(), headless, err);
    if (headless && status == 0 && !storage::CoreObj::sharedCoreObj().projectList().empty()) {
        // The import's project (a new one, or the known one it moved last).
        out << "imported " << file.fileName().toStdString() << ": project "
            << storage::CoreObj::sharedCoreObj().projectList().back() << "\n";
    }
    return status;
}

} // namespace tamblin::app
