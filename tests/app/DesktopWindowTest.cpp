// The desktop program under a real X server: the window appears at the
// device's size, reacts to clicks, takes files from a second `tamblin open`,
// switches to a phone from its menu and quits cleanly (the test starts its
// own Xvfb). And the same start-up headless, as `tamblin start` runs it.
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Qt's X11 platform, used here to grab the window, loads the session bus
// library, which keeps a buffer for the life of the process.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks up
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace tamblin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Starts a program with extra environment; answers its pid.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("DISPLAY=", 0) != 0 && text.rfind("TAMBLIN_HOME=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& entry : environment) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) {
        return -1;
    }
    return pid;
}

// Waits up to the limit for the process to end; its exit status, or -1.
int waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    // The process's own descriptor turns readable the moment it ends.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (ended >= 0) {
        pollfd watched{ended, POLLIN, 0};
        ::poll(&watched, 1, static_cast<int>(limit.count()));
        ::close(ended);
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return -1;
}

// The display number a starting Xvfb writes to the descriptor once it takes
// connections; "" when it ends or stays silent.
std::string displayWhenReady(int readEnd, std::chrono::milliseconds limit)
{
    std::string number;
    pollfd ready{readEnd, POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&ready, 1, static_cast<int>(limit.count())) > 0) {
        char buffer[16];
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got <= 0) {
            return {};
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    return number.find('\n') == std::string::npos ? std::string() : ":" + number.substr(0, number.find('\n'));
}

std::string output(const std::string& commandLine)
{
    std::string text;
    if (FILE* pipe = popen(commandLine.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            text += buffer;
        }
        pclose(pipe);
    }
    return text;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> found;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) {
            found.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return found;
}

int shellValue(const std::string& text, const std::string& key)
{
    const auto at = text.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size() + 1);
}

class DesktopWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Xvfb picks a free display itself and names it on this pipe once
        // it is ready; only the write end goes to it.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        xvfb = spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {});
        ::close(ends[1]);
        display = xvfb > 0 ? displayWhenReady(ends[0], 10000ms) : "";
        ::close(ends[0]);
        ASSERT_GT(xvfb, 0) << "Xvfb cannot start (package xvfb)";
        ASSERT_FALSE(display.empty()) << "Xvfb did not come up";
        setenv("DISPLAY", display.c_str(), 1);
    }

    void TearDown() override
    {
        if (app > 0 && waitFor(app, 0ms) < 0) {
            kill(app, SIGKILL);
            waitFor(app, 5000ms);
        }
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitFor(xvfb, 5000ms);
        }
    }

    std::vector<std::string> appEnvironment() const
    {
        return {"DISPLAY=" + display, "TAMBLIN_HOME=" + home.path(), "LSAN_OPTIONS=suppressions=" TAMBLIN_LSAN_SUPPRESSIONS};
    }

    std::string xdotool(const std::string& arguments) const
    {
        return output("DISPLAY=" + display + " timeout 20 xdotool " + arguments + " 2>/dev/null");
    }

    TempDir home;
    std::string display;
    pid_t xvfb = -1;
    pid_t app = -1;
};

TEST_F(DesktopWindow, OpensAtTheDeviceSizeReactsTakesHandedOverFilesAndTurnsIntoAPhone)
{
    app = spawn({TAMBLIN_BINARY}, appEnvironment());
    ASSERT_GT(app, 0);
    const std::string window = xdotool("search --sync --onlyvisible --name '^Tamblin$'");
    ASSERT_FALSE(window.empty()) << "no window named Tamblin appeared";
    const std::string id = window.substr(0, window.find('\n'));
    const std::string geometry = xdotool("getwindowgeometry --shell " + id);
    const int width = shellValue(geometry, "WIDTH");
    const int height = shellValue(geometry, "HEIGHT");
    EXPECT_EQ(width, 1024) << geometry;
    // The tablet's screen in landscape below the menu bar.
    ASSERT_GE(height, 768) << geometry;
    ASSERT_LE(height, 768 + 60) << geometry;
    const int menu = height - 768;

    int argc = 3;
    char arg0[] = "desktop_tests", arg1[] = "-platform", arg2[] = "xcb";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    QGuiApplication grabber(argc, argv);
    const auto grab = [&id] { return QGuiApplication::primaryScreen()->grabWindow(std::stoul(id)).toImage(); };
    const auto brightness = [](const QImage& image, const QRect& area) {
        long sum = 0;
        for (int y = area.top(); y <= area.bottom(); y += 4) {
            for (int x = area.left(); x <= area.right(); x += 4) {
                sum += qGray(image.pixel(x, y));
            }
        }
        return sum;
    };

    // The introduction of the first start goes with Escape. Without a
    // service to reach, the start-up probe then says so in an alert drawn
    // over the window, which dims it; its focused button answers Space.
    xdotool("windowfocus --sync " + id);
    xdotool("key --window " + id + " Escape");
    std::this_thread::sleep_for(4000ms);
    const QImage withAlert = grab();
    xdotool("key --window " + id + " space");
    std::this_thread::sleep_for(700ms);
    const QImage answered = grab();
    const QRect browser(0, menu, 1024, 768);
    EXPECT_LT(brightness(withAlert, browser), brightness(answered, browser))
        << "no \"No WiFi Connection\" alert over the window without a service";

    // Delete mode and a tap on the newest sample's thumbnail (top left).
    xdotool("mousemove --window " + id + " 84 " + std::to_string(menu + 21) + " click 1");
    std::this_thread::sleep_for(300ms);
    xdotool("mousemove --window " + id + " 83 " + std::to_string(menu + 127) + " click 1");
    std::this_thread::sleep_for(700ms);

    const QImage shot = grab();
    shot.save(QString::fromStdString(home.file("window.png")));
    ASSERT_EQ(shot.width(), 1024);
    // The selected thumbnail wears the red selection frame.
    const QColor edge = shot.pixelColor(25, menu + 127);
    EXPECT_GT(edge.red(), 180) << "selection frame missing; screenshot in " << home.file("window.png");
    EXPECT_LT(edge.green(), 90);

    // Held upright the tablet's screen (768x1024 below the menu bar) is
    // larger than this 1280x1024 desktop and is shown scaled; the Device
    // menu's keys still turn it back.
    xdotool("windowfocus --sync " + id);
    xdotool("key ctrl+1");
    std::this_thread::sleep_for(1500ms);
    const int upright = shellValue(xdotool("getwindowgeometry --shell " + id), "WIDTH");
    EXPECT_LT(upright, 768) << "Ctrl+1 did not show the tablet upright, scaled to the desktop";
    // A click on the screen's title bar puts the keyboard inside the scaled view.
    xdotool("mousemove --window " + id + " " + std::to_string(upright / 2) + " " + std::to_string(menu + 8) + " click 1");
    std::this_thread::sleep_for(300ms);
    xdotool("key --window " + id + " ctrl+3");
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(shellValue(xdotool("getwindowgeometry --shell " + id), "WIDTH"), 1024) << "Ctrl+3 did not reach the scaled window";

    xdotool("windowfocus --sync " + id);
    xdotool("key ctrl+q");
    EXPECT_EQ(waitFor(app, 15000ms), 0);
    app = -1;
    EXPECT_TRUE(fs::exists(home.file("defaults.json"))) << "the user data is saved on quitting";

    // Started again, the program takes files handed over by a second run.
    app = spawn({TAMBLIN_BINARY}, appEnvironment());
    ASSERT_GT(app, 0);
    const std::string restarted = xdotool("search --sync --onlyvisible --name '^Tamblin$'");
    ASSERT_FALSE(restarted.empty());
    const std::string id2 = restarted.substr(0, restarted.find('\n'));
    const auto grab2 = [&id2] { return QGuiApplication::primaryScreen()->grabWindow(std::stoul(id2)).toImage(); };

    // Started again, the program brings this window forward and ends.
    const pid_t again = spawn({TAMBLIN_BINARY}, appEnvironment());
    EXPECT_EQ(waitFor(again, 15000ms), 0);
    EXPECT_EQ(lines(xdotool("search --onlyvisible --name '^Tamblin$'")).size(), 1u);

    // A second `tamblin open` hands its file to this window's program.
    const std::string package = home.file("handed.3dp");
    writeFile(package, "not a real package");
    const std::string handed
        = output("DISPLAY=" + display + " TAMBLIN_HOME=" + home.path()
                 + " LSAN_OPTIONS=suppressions=" TAMBLIN_LSAN_SUPPRESSIONS " " TAMBLIN_BINARY " open " + package + " 2>&1");
    EXPECT_NE(handed.find("handed handed.3dp to the running tamblin"), std::string::npos) << handed;
    // It is no real package: the import says so in an alert over the window
    // (beside the probe's, without a service) and leaves no project behind.
    std::this_thread::sleep_for(3000ms);
    const QImage alerted = grab2();
    for (const auto& entry : fs::directory_iterator(home.file("Documents"))) {
        EXPECT_FALSE(fs::exists(entry.path() / "handed.3dp")) << entry.path();
    }

    // With its alerts answered, the window is clear again; it then switches
    // to a phone from its device menu: the program starts again (the same
    // process) as a phone, upright at the phone's size, and still quits
    // cleanly.
    xdotool("windowfocus --sync " + id2);
    for (int answer = 0; answer < 2; ++answer) {
        xdotool("key --window " + id2 + " space");
        std::this_thread::sleep_for(700ms);
    }
    EXPECT_LT(brightness(alerted, browser), brightness(grab2(), browser)) << "no alert over the window after the handover";
    const std::string second = xdotool("search --onlyvisible --name '^Tamblin$'");
    xdotool("windowfocus --sync " + second.substr(0, second.find('\n')));
    xdotool("key ctrl+shift+p");
    std::string phone;
    for (int i = 0; i < 300 && phone.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        for (const std::string& candidate : lines(xdotool("search --onlyvisible --name '^Tamblin$'"))) {
            if (shellValue(xdotool("getwindowgeometry --shell " + candidate), "WIDTH") == 320) {
                phone = candidate;
            }
        }
    }
    ASSERT_FALSE(phone.empty()) << "no phone-sized window after the switch";
    EXPECT_EQ(waitFor(app, 0ms), -1) << "the program ended instead of starting again";
    const int phoneHeight = shellValue(xdotool("getwindowgeometry --shell " + phone), "HEIGHT");
    EXPECT_GE(phoneHeight, 480);
    EXPECT_LE(phoneHeight, 480 + 60);
    std::this_thread::sleep_for(500ms);
    const QImage phoneShot = QGuiApplication::primaryScreen()->grabWindow(std::stoul(phone)).toImage();
    phoneShot.save(QString::fromStdString(home.file("phone.png")));
    EXPECT_EQ(phoneShot.width(), 320);

    xdotool("windowfocus --sync " + phone);
    xdotool("key ctrl+q");
    EXPECT_EQ(waitFor(app, 15000ms), 0);
    app = -1;
}

// `tamblin start` without a display on that home.
std::string headlessStart(const std::string& home)
{
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TAMBLIN_HOME=" + home
        + " LSAN_OPTIONS=suppressions=" TAMBLIN_LSAN_SUPPRESSIONS " " TAMBLIN_BINARY " start";
}

TEST(HeadlessStart, InstallsTheSamplesOnceAndReportsThem)
{
    TempDir home;
    const std::string command = headlessStart(home.path()) + " 2>&1";
    const std::string first = output(command);
    EXPECT_NE(first.find("samples: 10 of 10 installed (10 by this start)\n"), std::string::npos) << first;
    EXPECT_NE(first.find("projects: 10\n  BestTrex  id -3  downloaded\n  HumanSkull  id -3  downloaded\n"), std::string::npos)
        << first;
    EXPECT_EQ(first.substr(first.rfind('\n', first.size() - 2) + 1), "user data saved\n") << first;
    EXPECT_EQ(first.find("QStandardPaths"), std::string::npos) << "Qt's chatter reaches the user";
    for (const char* file : {"scene.3dp", "icon.jpg", "tex.msh", "tex.mtl", "tex_0.jpg"}) {
        EXPECT_GT(fs::file_size(home.file("Documents/churchDoor/") + file), 0u) << file;
    }

    // A second start adds nothing, not even to a sample folder that lost a
    // file, and reports what is on disk: that sample is no longer whole.
    fs::remove(home.file("Documents/guanyin/tex.mtl"));
    const std::string second = output(command);
    EXPECT_NE(second.find("samples: 9 of 10 installed\nprojects: 10\n"), std::string::npos) << second;
    EXPECT_FALSE(fs::exists(home.file("Documents/guanyin/tex.mtl"))) << "an existing sample folder is not refilled";
}

TEST(HeadlessOpen, AFailedImportIsSaidAndFailsTheCommand)
{
    TempDir home;
    writeFile(home.file("damaged.3dp"), "not a scene package");
    const std::string said = home.file("said");
    const int status = runShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TAMBLIN_HOME=" + home.path()
                                + " LSAN_OPTIONS=suppressions=" TAMBLIN_LSAN_SUPPRESSIONS " " TAMBLIN_BINARY " open "
                                + home.file("damaged.3dp") + " > " + said + " 2>&1");
    EXPECT_EQ(status, 1);
    EXPECT_NE(readFile(said).find("tamblin: Receiving file: "), std::string::npos) << readFile(said);
    EXPECT_EQ(readFile(said).find("imported"), std::string::npos) << readFile(said);
}

TEST(HeadlessStart, AnUnusableDataFolderIsSaidOnceAndNothingStarts)
{
    TempDir scratch;
    writeFile(scratch.file("occupied"), "a file where the data folder would go");
    const std::string home = scratch.file("occupied/home");
    EXPECT_EQ(runShell(headlessStart(home) + " > " + scratch.file("said") + " 2>&1"), 1);
    EXPECT_EQ(readFile(scratch.file("said")),
              "tamblin start: the data folder " + home
                  + " cannot be created; nothing could be kept. Choose another folder "
                    "with --home or TAMBLIN_HOME.\n");
}

} // namespace
} // namespace tamblin::test
