/*
 * Drives the program's main workflow end to end as a person would, one named step at a time, and
 * reports each step on the output stream. The constructor installs recording alerts so every
 * dialog is captured instead of waiting for a click. run() calls the steps in order, pausing
 * between them. After each step it collects the alerts shown, answers them with their first
 * button, and fails the step on any that is not an expected notice. Steps share the project name
 * they set, the registry read through the controller, and the recorded alerts, whose read position
 * newAlerts advances.
 */
#include "JourneyDriver.h"

#include "app/ApplicationServices.h"
#include "app/Tamblin_IPadAppDelegate.h"
#include "app/desktop/MainWindow.h"
#include "app/desktop/PushRelayClient.h"
#include "browser/MainTamblinView.h"
#include "platform/RunLoop.h"
#include "storage/CoreObj.h"
#include "synth/SequenceOptions.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace tamblin::app {

namespace {

// Notices a person sees on the way without anything having gone wrong:
// the handset's hint after a capture, the photo limit of a long one, the
// push notification that the result is ready, the confirmations of the
// share sheet's choices and the community's welcome.
bool isExpectedNotice(const platform::Alert& alert)
{
    // Matched by exact title and, where given, exact message. Any other wording counts as an
    // unexpected alert and fails its step.
    return (alert.title.empty() && alert.message == "Tap thumbnail to process new capture")
        || alert.title == "Approaching Image Limit" || alert.title == kImageLimitReached
        || (alert.title == "Project Notification" && alert.message == "One of your projects is finished and can be downloaded.")
        || (alert.title == "Email sent" && alert.message == "Your message has been sent!")
        || (alert.title == "Capture saved" && alert.message.empty())
        || (alert.title.empty() && alert.message == kSharedToCommunity) || alert.title == "Welcome to the Community";
}

// A sheet of choices (no title, no message) the journey itself answered.
bool isAnsweredSheet(const platform::RecordingAlerts::Shown& shown)
{
    // Answered sheets are left out of the summary, since they are the journey's own choices rather
    // than something the program told the person.
    return shown.answered && shown.alert.title.empty() && shown.alert.message.empty() && !shown.alert.buttons.empty();
}

} // namespace

JourneyDriver::JourneyDriver(JourneyOptions options, std::ostream& out) : m_options(std::move(options)), m_out(out)
{
    // Alerts are answered by the journey and reported, so nothing waits for
    // a click that no one will make.
    m_previousAlerts = platform::Alerts::shared();
    // The destructor restores the previous alerts only after the window and delegate are gone, so
    // alerts raised during their teardown are still recorded.
    platform::Alerts::setShared(&m_alerts);
}

JourneyDriver::~JourneyDriver()
{
    // The controller lives in the window: the delegate lets go of it first.
    m_push.reset();
    m_delegate.reset();
    m_window.reset();
    platform::Alerts::setShared(m_previousAlerts);
}

browser::MainTamblinView& JourneyDriver::controller() const { return *m_delegate->tamblinView(); }

std::vector<JourneyDriver::Step> JourneyDriver::steps()
{
    using namespace std::placeholders;
    // Each entry is bound to this driver, so the returned steps must not outlive it.
    return {
        {"start-up", std::bind(&JourneyDriver::startUp, this, _1)},
        {"capture", std::bind(&JourneyDriver::capture, this, _1)},
        {"review", std::bind(&JourneyDriver::review, this, _1)},
        {"sign-in", std::bind(&JourneyDriver::signIn, this, _1)},
        {"submit", std::bind(&JourneyDriver::submit, this, _1)},
        {"processing", std::bind(&JourneyDriver::processing, this, _1)},
        {"download", std::bind(&JourneyDriver::download, this, _1)},
        {"viewer", std::bind(&JourneyDriver::viewer, this, _1)},
        {"screenshot", std::bind(&JourneyDriver::saveImage, this, _1)},
        {"mail", std::bind(&JourneyDriver::mail, this, _1)},
        {"publish", std::bind(&JourneyDriver::publish, this, _1)},
    };
}

int JourneyDriver::run()
{
    QDir().mkpath(QString::fromStdString(m_options.shots));
    const std::vector<Step> all = steps();
    int status = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Step& step = all[i];
        // The pause falls only between steps, never before the first.
        if (i > 0) {
            pause(m_options.pauseSeconds);
        }
        m_out << "journey: step " << step.name << std::endl;
        const auto began = std::chrono::steady_clock::now();
        std::string summary;
        bool ok = step.run(summary);
        // Alerts are collected and answered only after the step returns, so a step that depends on
        // an alert checks it itself through alertShown or messageShown.
        for (const platform::RecordingAlerts::Shown& shown : newAlerts()) {
            if (isAnsweredSheet(shown)) {
                continue;
            }
            const platform::Alert& alert = shown.alert;
            const bool expected = isExpectedNotice(alert);
            summary += std::string(summary.empty() ? "" : "; ") + (expected ? "notice shown: " : "alert shown: ") + "\""
                + alert.title + "\": \"" + alert.message + "\"";
            // Beyond the notices, nothing on the way should need to tell the person anything.
            ok = ok && expected;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        // The registry line appears only once a step has set m_project and the program has
        // registered that project.
        const int index = m_project.empty() ? -1 : registryIndex(m_project);
        if (index >= 0) {
            // The registry as the program holds it, which is what the screen shows.
            m_out << "journey: registry " << m_project << " " << controller().coreObj().projectIDList()[std::size_t(index)] << " "
                  << statusOf(m_project) << std::endl;
        }
        m_out << "journey: done " << step.name << " " << (ok ? "ok" : "failed") << " " << std::fixed << std::setprecision(2)
              << seconds << " " << summary << std::endl;
        if (!ok) {
            status = 1;
            break;
        }
        // With --handshake, each step waits for a line on standard input. End of input stops the
        // journey without marking it failed.
        if (m_options.handshake) {
            std::string line;
            if (!std::getline(std::cin, line)) {
                break;
            }
        }
    }
    // With --stay, a visible window hands control to the application's event loop until it is
    // closed. Only a journey that succeeded is first brought back to the viewer.
    if (m_options.stay && m_window && m_window->isVisible()) {
        if (status == 0) {
            endOnViewer();
        }
        m_out << "journey: the window stays open; close it to end" << std::endl;
        QApplication::exec();
    }
    return status;
}

bool JourneyDriver::waitFor(const std::function<bool()>& done, int limitMs)
{
    // A negative limit means the step limit: the default 900 seconds gives 900000 ms.
    const auto limit = std::chrono::milliseconds(limitMs >= 0 ? limitMs : m_options.stepLimitSeconds * 1000);
    const auto end = std::chrono::steady_clock::now() + limit;
    // done() is checked before the deadline, so a condition that is already true returns true at
    // once.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // Each round runs a nested event loop for 20 ms so timers, replies and repaints proceed. A
        // finished condition can therefore be seen up to about 20 ms late.
        QEventLoop loop;
        QTimer tick;
        tick.setSingleShot(true);
        QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
        tick.start(20);
        loop.exec();
    }
    return true;
}

void JourneyDriver::pause(double seconds)
{
    // The guard keeps a negative value from being taken as the step limit. The never-true
    // condition makes waitFor turn the event loop for the whole time instead of sleeping.
    if (seconds > 0) {
        waitFor([] { return false; }, static_cast<int>(seconds * 1000));
    }
}

JourneyDriver::ProcessClock JourneyDriver::processClock()
{
    // From /proc/self/stat: utime and stime (fields 14, 15) and the start
    // (field 22), in clock ticks; the start counts from boot like /proc/uptime.
    std::ifstream stat("/proc/self/stat");
    std::string text;
    std::getline(stat, text);
    // The name field sits in parentheses and may hold spaces or ')'. Parsing therefore starts
    // after the last ')' and its following space, at field 3.
    const std::size_t afterName = text.rfind(')');
    std::istringstream fields(afterName == std::string::npos ? std::string() : text.substr(afterName + 2));
    std::vector<double> values;
    std::string field;
    // values[k] holds field k + 3, so values[11] and values[12] are fields 14 and 15, and
    // values[19] is field 22. At most 20 values are read.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        values.push_back(std::strtod(field.c_str(), nullptr));
    }
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    uptimeFile >> uptime;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    if (values.size() < 20) {
        return {};
    }
    // A start at 50000 ticks at 100 ticks a second is 500 s after boot, so an uptime of 520 s
    // leaves 20 s of wall time. A short stat line gives the zero clock above.
    return {uptime - values[19] / tick, (values[11] + values[12]) / tick};
}

bool JourneyDriver::shot(const std::string& name, std::string& summary)
{
    // Let layouts and posted repaints settle as they would before a person looks.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const std::string path = m_options.shots + "/" + name + ".png";
    const QImage image = controller().grab().toImage();
    // An empty grab or a failed write is appended to the summary, after "; " when it already has
    // text, and fails the calling step.
    if (image.isNull() || !image.save(QString::fromStdString(path), "PNG")) {
        summary += (summary.empty() ? "" : "; ") + std::string("cannot write the screenshot ") + path;
        return false;
    }
    m_out << "journey: shot " << path << std::endl;
    return true;
}

std::string JourneyDriver::statusOf(const std::string& project) const
{
    const int index = registryIndex(project);
    const auto& statuses = controller().coreObj().projectStatusList();
    // The status list is bounds-checked on its own, separately from the name list the index came
    // from. An unknown project gives "".
    return index >= 0 && static_cast<std::size_t>(index) < statuses.size() ? statuses[static_cast<std::size_t>(index)] : "";
}

int JourneyDriver::registryIndex(const std::string& project) const
{
    const auto& names = controller().coreObj().projectList();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == project) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool JourneyDriver::alertShown(const std::string& title) const
{
    const auto& shown = m_alerts.shown();
    // Only alerts after m_alertsSeen count, which are those shown since the last newAlerts call.
    return std::any_of(shown.begin() + static_cast<std::ptrdiff_t>(m_alertsSeen), shown.end(),
                       [&](const platform::RecordingAlerts::Shown& alert) { return alert.alert.title == title; });
}

bool JourneyDriver::messageShown(const std::string& message) const
{
    const auto& shown = m_alerts.shown();
    return std::any_of(shown.begin() + static_cast<std::ptrdiff_t>(m_alertsSeen), shown.end(),
                       [&](const platform::RecordingAlerts::Shown& alert) { return alert.alert.message == message; });
}

std::vector<platform::RecordingAlerts::Shown> JourneyDriver::newAlerts()
{
    std::vector<platform::RecordingAlerts::Shown> lines;
    const auto& shown = m_alerts.shown();
    for (; m_alertsSeen < shown.size(); ++m_alertsSeen) {
        lines.push_back(shown[m_alertsSeen]);
    }
    // Answered with their first button, as a person in a hurry would.
    while (m_alerts.answer(0)) { }
    return lines;
}

std::string joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts) {
        // The separator is added only once text is non-empty, so leading empty parts vanish: {"",
        // "a", "b"} with ", " gives "a, b".
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

int runJourneyCommand(const QStringList& arguments, std::ostream& out)
{
    JourneyOptions options;
    // Index 0 is the command name and is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (option == "--window" || option == "--handshake" || option == "--stay") {
            (option == "--window" ? options.window : option == "--stay" ? options.stay : options.handshake) = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            std::cerr << "tamblin journey: " << option.toStdString() << " needs a value\n";
            return 2;
        }
        const QString& value = arguments.at(++i);
        bool number = true;
        if (option == "--sequence") {
            options.sequence = value.toStdString();
        } else if (option == "--photos") {
            options.photos = value.toStdString();
        } else if (option == "--video") {
            options.video = value.toStdString();
        } else if (option == "--shots") {
            options.shots = value.toStdString();
        } else if (option == "--user") {
            options.user = value.toStdString();
        } else if (option == "--pause") {
            options.pauseSeconds = value.toDouble(&number);
        } else if (option == "--step-limit") {
            options.stepLimitSeconds = value.toInt(&number);
        } else if (option == "--taps") {
            const auto taps = synth::parseFrameList(value.toStdString());
            number = taps.has_value();
            if (taps) {
                options.taps = *taps;
            }
        } else {
            std::cerr << "tamblin journey: unknown option " << option.toStdString() << "\n";
            return 2;
        }
        if (!number) {
            std::cerr << "tamblin journey: " << option.toStdString() << " does not take " << value.toStdString() << "\n";
            return 2;
        }
    }
    // A source (sequence, photo folder or video) and a screenshot folder are both required.
    // Otherwise the usage is printed and the exit status is 2.
    if ((options.sequence.empty() && options.photos.empty() && options.video.empty()) || options.shots.empty()) {
        std::cerr << "usage: tamblin journey --sequence DIR|--photos DIR|--video FILE --shots DIR [--device phone --taps LIST]\n"
                     "                       [--user NAME] [--window] [--pause SECONDS] [--stay] [--handshake]\n";
        return 2;
    }
    JourneyDriver driver(options, out);
    return driver.run();
}

} // namespace tamblin::app
