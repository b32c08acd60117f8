#pragma once

#include "platform/Alerts.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tamblin::browser {
class MainTamblinView;
}
namespace tamblin::engine {
class OglViewController;
}

namespace tamblin::app {

class MainWindow;
class PushRelayClient;
class Tamblin_IPadAppDelegate;

// The capture screen's alert once a project holds all the photos it can.
inline constexpr const char* kImageLimitReached = "Image Limit Reached";
// The community's word once a capture is published.
inline constexpr const char* kSharedToCommunity = "Your capture has been Shared to the Community";

struct JourneyOptions {
    std::string sequence; // capture sequence the camera films
    std::string photos; // instead of filming: a folder of photos imported as File > Import Photos... does
    std::string video; // instead of the sequence: a video file imported as File > Import Video... does
    std::set<int> taps; // phones: frames at which the shutter is pressed
    std::string shots; // folder for the screenshots
    std::string user = "ada"; // gallery member; password from TAMBLIN_GALLERY_PASSWORD
    bool window = false; // a window a person watches (otherwise offscreen)
    double pauseSeconds = 0; // between steps, for the person watching
    bool handshake = false; // wait for a line on standard input after each step
    bool stay = false; // keep the window open on the viewer at the end
    int stepLimitSeconds = 900; // longest a step may take (a reconstruction by the stand-in is the longest)
};

// The program's main job driven as a person would, through the main
// controller's operations (what a tap calls) in the running program: one
// window, one delegate, the stand-in services reached over the network.
// Each step prints "journey: done <step> ok|failed <seconds> <summary>" and
// "journey: shot <path>" for its screenshot; the first failing step ends
// the journey.
class JourneyDriver {
public:
    JourneyDriver(JourneyOptions options, std::ostream& out);
    ~JourneyDriver();
    JourneyDriver(const JourneyDriver&) = delete;
    JourneyDriver& operator=(const JourneyDriver&) = delete;

    // 0 when every step did what it should.
    int run();

private:
    struct Step {
        std::string name;
        std::function<bool(std::string& summary)> run;
    };
    std::vector<Step> steps();

    // The steps (JourneySteps.cpp).
    bool startUp(std::string& summary);
    bool capture(std::string& summary);
    bool review(std::string& summary);
    // The capture and review of photos imported from a folder (JourneyImportSteps.cpp).
    bool importPhotos(std::string& summary);
    bool importedReview(std::string& summary);
    // The capture of a video file (JourneyImportSteps.cpp); its review is the camera's.
    bool importVideoCapture(std::string& summary);
    bool signIn(std::string& summary);
    bool submit(std::string& summary);
    bool processing(std::string& summary);
    bool download(std::string& summary);
    bool viewer(std::string& summary);
    // After the viewer (JourneyShareSteps.cpp).
    bool saveImage(std::string& summary);
    bool mail(std::string& summary);
    bool publish(std::string& summary);

    // Helpers.
    browser::MainTamblinView& controller() const;
    // Runs the event loop until done() or the step's time is up.
    bool waitFor(const std::function<bool()>& done, int limitMs = -1);
    void pause(double seconds);
    // Since the process began (its start as the system keeps it): wall and CPU seconds.
    struct ProcessClock {
        double wall = 0;
        double cpu = 0;
    };
    static ProcessClock processClock();
    // Grabs the device's screen into <shots>/<name>.png and announces it.
    bool shot(const std::string& name, std::string& summary);
    std::string statusOf(const std::string& project) const;
    int registryIndex(const std::string& project) const;
    // Alerts shown since the last call; each is answered with its first button.
    std::vector<platform::RecordingAlerts::Shown> newAlerts();
    // The open viewer screen, or null.
    engine::OglViewController* viewerController() const;
    // Taps the viewer's Share button and the sheet's choice.
    bool chooseFromShareSheet(engine::OglViewController& viewer, const std::string& choice, std::string& summary);
    // Back from the community tab to the model in the viewer, where the
    // window is left for the person watching.
    void endOnViewer();
    // The share sheet's choice that writes one file into the folder:
    // answers that file ("" when none, the summary saying why).
    std::string shareSheetWrites(const std::string& choice, const std::string& folder, std::string& summary);
    // Whether an alert with this message was shown during the step.
    bool messageShown(const std::string& message) const;

    JourneyOptions m_options;
    std::ostream& m_out;
    bool alertShown(const std::string& title) const;
    platform::RecordingAlerts m_alerts;
    platform::Alerts* m_previousAlerts = nullptr;
    std::size_t m_alertsSeen = 0;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<Tamblin_IPadAppDelegate> m_delegate;
    std::unique_ptr<PushRelayClient> m_push;
    std::string m_project;
    std::vector<float> m_uploadProgress;
};

// The parts with the separator between them.
std::string joined(const std::vector<std::string>& parts, const char* separator);

int runJourneyCommand(const QStringList& arguments, std::ostream& out);

} // namespace tamblin::app
