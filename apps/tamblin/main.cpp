/*
 * Sets up Qt and the program's platform services, parses the command line and passes the first
 * positional argument to one command function, whose return value becomes the exit status. Global
 * options are applied before any command runs: --home and --device become environment variables
 * that the settings read, and --verbose or a quieter default sets the log level. The run loop and
 * alerts objects live on main's stack. They are registered as shared for the command's run and
 * unregistered before main returns. With no command the desktop window opens; an unknown command
 * exits with 2.
 */
#include "CameraCommand.h"
#include "CaptureCommand.h"
#include "Commands.h"
#include "DesktopCommand.h"
#include "ExportCommand.h"
#include "ImportCommand.h"
#include "PackageVersion.h"
#include "RenderCommand.h"
#include "ScreenshotCommand.h"
#include "SubmitCommand.h"
#include "journey/JourneyDriver.h"

#include "platform/Alerts.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtRunLoop.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

// Without a display the program still runs, on Qt's offscreen platform.
void chooseOffscreenWithoutDisplay()
{
    // Either an X11 or a Wayland variable counts as a display.
    const bool hasDisplay = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    // A QT_QPA_PLATFORM that is already set is left alone, even when there is no display.
    if (!hasDisplay && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    tamblin::platform::routeQtMessagesToLog();
    // This must come before the QApplication is built, because Qt reads QT_QPA_PLATFORM when it
    // creates the application object.
    chooseOffscreenWithoutDisplay();
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(TAMBLIN_VERSION);
    QApplication::setApplicationVersion(TAMBLIN_PACKAGE_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Tamblin: handheld photogrammetry client.\n\n"
        "Commands:\n"
        "  (none)  open the window (needs a display)\n"
        "  open FILE.3dp\n"
        "          import a scene package (into the running window when there is one)\n"
        "  start   run the start-up and report what it did\n"
        "  info    show data folders, device and deployment settings\n"
        "  service-check\n"
        "          reach the photo-scene service and fetch the upload credentials\n"
        "  camera <sequence folder> [still.jpg]\n"
        "          play a capture sequence through the camera stand-in and take a still\n"
        "  capture --sequence DIR [--device tablet|phone] [--project NAME] [--taps LIST]\n"
        "          run one capture session on a capture sequence and keep the project\n"
        "  capture --video FILE [--device tablet|phone] [--project NAME]\n"
        "          film a video as a capture: the tracker's key frames become the photos\n"
        "  import PHOTO...|FOLDER [--project NAME]\n"
        "          make a project of photos (JPEG, PNG, HEIC) as a finished capture\n"
        "  render <project or sample> --out shot.png [--size WxH] [--orbit DEG]\n"
        "          draw the 3D viewer's first frame headless into a PNG\n"
        "  export <project or sample> --out scene.glb|scene.zip [--format glb|obj]\n"
        "          write the scene as binary glTF or as a zip of OBJ, MTL and JPEG files\n"
        "  screenshot --screen NAME --out shot.png [--device tablet|phone] [--orientation 1-4]\n"
        "          render a screen headless at the device's size (--screen list: the names)\n"
        "  submit <project> [--wait] [--time-limit S]\n"
        "          create, upload and process a captured project (--wait: until downloaded,\n"
        "          at most S seconds, default 1800); exit 0 done, 2 usage, 3 not signed in,\n"
        "          4 unreachable, 5 upload interrupted, 6 refused, failed or busy,\n"
        "          7 result not fetched, 8 time limit reached\n"
        "  status [project]\n"
        "          the projects with their identifier and status\n"
        "  journey --sequence DIR|--photos DIR|--video FILE --shots DIR [--taps LIST] [--window] [--pause S] [--stay]\n"
        "          the main job through the screens: start-up, capture, review, sign-in,\n"
        "          submit, processing, download, viewer, then the viewer's share sheet:\n"
        "          image saved, scene mailed, published (scripts/run drives it)\n"
        "  signin <user>\n"
        "          sign in to the gallery (password: TAMBLIN_GALLERY_PASSWORD or standard input)");
    // Everything after the command is kept as positional arguments for the command to parse. For
    // example, "capture --sequence DIR" hands over --sequence instead of Qt rejecting it as an
    // unknown option.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addHelpOption();
    // The build's own version (git describe's, as its package carries it);
    // the services are told the project's version, which they compare.
    const QCommandLineOption versionOption({"v", "version"}, "Display version information.");
    parser.addOption(versionOption);
    const QCommandLineOption homeOption("home", "Keep all data below <folder> (same as TAMBLIN_HOME).", "folder");
    const QCommandLineOption deviceOption("device", "Act as a tablet or a phone (default: setting device.idiom, tablet).",
                                          "tablet|phone");
    const QCommandLineOption verboseOption(
        "verbose",
        "Also write info and debug lines and the frame-by-frame diagnostic lines (the tracker's) to standard "
        "error.");
    parser.addOption(homeOption);
    parser.addOption(deviceOption);
    parser.addOption(verboseOption);
    parser.addPositionalArgument("command", "open, start, info, service-check, camera, render, export or screenshot",
                                 "[command] [arguments]");
    // process ends the program itself on --help, or on an unknown option placed before the
    // command.
    parser.process(application);
    if (parser.isSet(versionOption)) {
        std::cout << "tamblin " << TAMBLIN_PACKAGE_VERSION << "\n";
        return 0;
    }

    if (parser.isSet(homeOption)) {
        // This overwrites any TAMBLIN_HOME already in the environment, so the flag wins over the
        // variable.
        setenv("TAMBLIN_HOME", parser.value(homeOption).toLocal8Bit().constData(), 1);
    }
    if (parser.isSet(deviceOption)) {
        const QString device = parser.value(deviceOption);
        // Any value other than tablet or phone exits with 2, the usage status.
        if (device != "tablet" && device != "phone") {
            std::cerr << "tamblin: --device takes tablet or phone\n";
            return 2;
        }
        // Read by the settings, like every deployment value.
        setenv("TAMBLIN_DEVICE_IDIOM", device.toLocal8Bit().constData(), 1);
    }
    const QStringList arguments = parser.positionalArguments();
    // The command stays at the front of arguments, and each command function receives the whole
    // list.
    const QString command = arguments.isEmpty() ? QString() : arguments.first();
    // --verbose turns on both info and debug lines. Otherwise a named command other than journey
    // is lowered to warnings, unless TAMBLIN_LOG_LEVEL is already set, because setenv is called
    // without overwrite. The window keeps the default level.
    if (parser.isSet(verboseOption)) {
        tamblin::platform::log::setVerbose(true);
        tamblin::platform::log::setShowDebug(true);
    } else if (!command.isEmpty() && command != "journey") {
        // A command prints what a person needs (progress, results, errors);
        // the log's info lines stay in the log file, or show with --verbose.
        // The journey's report keeps them in its step logs.
        setenv("TAMBLIN_LOG_LEVEL", "warning", 0);
    }
    // The log file is taken from the settings only after --home, --device and the log level have
    // been put into the environment.
    tamblin::platform::log::setFile(tamblin::platform::Settings::shared().text(tamblin::platform::setting::kLogFile));

    // The run loop and alerts are locals registered as the shared instances. They are unregistered
    // at the end of main, before they are destroyed.
    tamblin::platform::QtRunLoop runLoop;
    tamblin::platform::RunLoop::setMain(&runLoop);
    tamblin::platform::QtAlerts alerts;
    tamblin::platform::Alerts::setShared(&alerts);

    int status = 0;
    if (command.isEmpty()) {
        status = tamblin::app::runDesktop(std::cerr);
    } else if (command == "open") {
        status = tamblin::app::runOpenCommand(arguments, std::cout, std::cerr);
    } else if (command == "start") {
        status = tamblin::app::runStart(std::cout);
    } else if (command == "info") {
        status = tamblin::app::runInfo(std::cout);
    } else if (command == "camera" && arguments.size() >= 2) {
        status = tamblin::app::runCamera(arguments.at(1).toStdString(),
                                         arguments.size() >= 3 ? arguments.at(2).toStdString() : "", std::cout);
    } else if (command == "capture") {
        status = tamblin::app::runCaptureCommand(arguments, std::cout);
    } else if (command == "import") {
        // import and export are told whether standard error is a terminal.
        status = tamblin::app::runImportCommand(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    } else if (command == "render") {
        status = tamblin::app::runRenderCommand(arguments, std::cout);
    } else if (command == "export") {
        status = tamblin::app::runExportCommand(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    } else if (command == "screenshot") {
        status = tamblin::app::runScreenshotCommand(arguments, std::cout, std::cerr);
    } else if (command == "submit") {
        status = tamblin::app::runSubmitCommand(arguments, std::cout);
    } else if (command == "status") {
        status = tamblin::app::runStatusCommand(arguments, std::cout);
    } else if (command == "journey") {
        status = tamblin::app::runJourneyCommand(arguments, std::cout);
    } else if (command == "signin") {
        status = tamblin::app::runSignInCommand(arguments, std::cout);
    } else if (command == "service-check") {
        status = tamblin::app::runServiceCheck(std::cout);
    } else {
        // Unknown commands exit with 2, the same status as a bad --device.
        std::cerr << "tamblin: unknown command '" << command.toStdString() << "' (see --help)\n";
        status = 2;
    }
    // The shared services are cleared in the reverse order of their registration, while the
    // objects still exist.
    tamblin::platform::Alerts::setShared(nullptr);
    tamblin::platform::RunLoop::setMain(nullptr);
    return status;
}
