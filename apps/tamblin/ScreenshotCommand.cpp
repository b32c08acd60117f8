/*
 * Implements the screenshot command. It parses the options and finds the screen in the catalogue,
 * then starts the whole program offscreen on a temporary home folder. The catalogue entry brings
 * its screen up, and the main view is grabbed into a PNG. settle() runs once after the view is
 * shown and once after the entry prepares it, so pending events and deletions are handled before
 * the grab. Usage errors and unknown screens exit with 2, and failures at run time exit with 1.
 */
#include "ScreenshotCommand.h"

#include "app/ApplicationServices.h"
#include "browser/MainTamblinView.h"
#include "browser/ScreenCatalogue.h"
#include "platform/Device.h"
#include "platform/Failure.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace tamblin::app {

namespace {

// The options as parsed. idiom and orientation stay empty when they are not given, and then the
// device's own idiom and a default orientation are used.
struct Request {
    std::string screen;
    QString out;
    std::optional<platform::Idiom> idiom;
    std::optional<int> orientation;
};

bool parse(const QStringList& arguments, Request& request, std::string* error)
{
    // Index 0 is the command word. Every option takes a value, so arguments are read in pairs, and
    // an option left without a value at the end fails.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (i + 1 >= arguments.size()) {
            return platform::fail(error, option.toStdString() + " needs a value");
        }
        const QString& value = arguments.at(++i);
        if (option == "--screen") {
            request.screen = value.toStdString();
        } else if (option == "--out") {
            request.out = value;
        } else if (option == "--device") {
            if (value != "tablet" && value != "phone") {
                return platform::fail(error, "--device takes tablet or phone");
            }
            request.idiom = value == "tablet" ? platform::Idiom::Tablet : platform::Idiom::Phone;
        } else if (option == "--orientation") {
            bool number = false;
            const int code = value.toInt(&number);
            // The code is later cast straight to platform::Orientation, so only 1 to 4 is
            // accepted.
            if (!number || code < 1 || code > 4) {
                return platform::fail(error, "--orientation takes 1 (portrait), 2 (upside down), 3 or 4 (landscape)");
            }
            request.orientation = code;
        } else {
            return platform::fail(error, "unknown option " + option.toStdString());
        }
    }
    if (request.screen.empty()) {
        return platform::fail(error, "--screen NAME is needed (--screen list shows the names)");
    }
    // "list" only prints the names, so it needs no output file.
    if (request.screen != "list" && request.out.isEmpty()) {
        return platform::fail(error, "--out FILE.png is needed");
    }
    return true;
}

void settle()
{
    // processEvents does not deliver deferred deletions, so they are sent explicitly. Several
    // passes are made because handling events can post further ones.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

int runScreenshotCommand(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    Request request;
    std::string error;
    if (!parse(arguments, request, &error)) {
        err << "tamblin screenshot: " << error << "\n";
        return 2;
    }
    const browser::ScreenCatalogue& catalogue = browser::ScreenCatalogue::shared();
    if (request.screen == "list") {
        for (const browser::ScreenEntry& entry : catalogue.entries()) {
            out << "  " << entry.name << "  " << entry.description << "\n";
        }
        return 0;
    }
    const browser::ScreenEntry* entry = catalogue.find(request.screen);
    if (!entry) {
        err << "tamblin screenshot: no screen named " << request.screen << " (--screen list shows the names)\n";
        return 2;
    }

    // A fresh home, so the picture shows the samples and nothing of the user's.
    QTemporaryDir home;
    if (!home.isValid()) {
        err << "tamblin screenshot: cannot make a temporary folder\n";
        return 1;
    }
    // Set before the device and services are touched below. The last argument 1 overwrites any
    // TAMBLIN_HOME already in the environment.
    setenv("TAMBLIN_HOME", home.path().toLocal8Bit().constData(), 1);
    platform::Device& device = platform::Device::shared();
    if (request.idiom) {
        device.setIdiom(*request.idiom);
    }
    // Without --orientation a tablet gets 3 (landscape) and a phone gets 1 (portrait), both codes
    // the parser accepts.
    device.setOrientation(static_cast<platform::Orientation>(request.orientation.value_or(device.isTablet() ? 3 : 1)));

    AppServices services = processAppServices();
    Tamblin_IPadAppDelegate delegate(services);
    delegate.applicationDidFinishLaunchingWithOptions();
    browser::MainTamblinView& controller = *delegate.tamblinView();
    // The introduction that a first start shows is not the screen asked for.
    controller.VideoToGallery();
    // The view is shown and laid out at its size without a window appearing on screen, which is
    // what grab() needs.
    controller.setAttribute(Qt::WA_DontShowOnScreen);
    controller.show();
    settle();
    // The entry reports its reason in `error`, and that reason is printed with the screen's name.
    if (!entry->prepare(controller, &error)) {
        err << "tamblin screenshot: " << request.screen << ": " << error << "\n";
        return 1;
    }
    settle();
    if (!controller.grab().save(request.out, "PNG")) {
        err << "tamblin screenshot: cannot write " << request.out.toStdString() << "\n";
        return 1;
    }
    out << "wrote " << request.out.toStdString() << " (" << controller.width() << "x" << controller.height() << ")\n";
    return 0;
}

} // namespace tamblin::app
