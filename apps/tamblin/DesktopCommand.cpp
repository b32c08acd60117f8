#include "DesktopCommand.h"

#include "app/desktop/DesktopApplication.h"
#include "app/desktop/SingleInstance.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace tamblin::app {

bool hasDisplay() { return QGuiApplication::platformName() != QLatin1String("offscreen"); }

int runDesktop(std::ostream& err)
{
    if (!hasDisplay()) {
        err << "tamblin: no display, so the window cannot open (DISPLAY and WAYLAND_DISPLAY are not set).\n"
               "Without one, use the headless commands: screenshot, render, export, open, info, start\n"
               "(tamblin --help lists them).\n";
        return 2;
    }
    DesktopApplication desktop;
    return desktop.run(QString(), false);
}

int runOpenCommand(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.size() == 1) {
        // A file manager's launcher with no file: the window alone.
        if (SingleInstance::sendToRunning(QString())) {
            return 0;
        }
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
    DesktopApplication desktop;
    return desktop.run(file.absoluteFilePath(), !hasDisplay());
}

} // namespace tamblin::app
