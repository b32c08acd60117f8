// The workflow under faults of the network and the process: after each the
// project is in a status the model allows, its photos are still on disk until
// processing was accepted, a resumed upload sends only what the store lacks,
// and the project reaches "downloaded" once the fault is gone.
#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "PushRelay.h"
#include "WorkflowHarness.h"
#include "cloud/MiscUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace tamblin::cloud {
namespace {

using test::WorkflowHarness;

// Every scenario captures this many photos, and the checks measure against it: a finished run must
// show exactly 5 stored PUTs and 0 photos left in the project folder.
constexpr int kPhotos = 5;
// The same name is handed to the child process on its command line, so both processes work on one
// registry entry and one folder.
constexpr const char* kProject = "2026_12_13_03_00_00";

// Where the fault strikes: the matrix loop first taps and waits for "processing" for
// WhenProcessing and WhenReady, and for WhenReady it also polls until "to_download".
enum class Moment { BeforeSubmit, WhenProcessing, WhenReady };

// One row of the matrix: a fault, when it strikes, and what must hold once it has.
struct Fault {
    const char* name;
    Moment moment;
    // Makes the fault happen (and answers false when it could not).
    std::function<bool(WorkflowHarness&, int index)> strike;
    // The status read right after the strike passes if it equals any entry.
    std::vector<const char*> allowed; // statuses the project may be left in
    // When false, the photo count is not checked after the strike.
    bool photosKept; // the photos must all still be on disk afterwards
};

// Answers false only when drainWorkers gave up after its real-time limit with workers still
// running.
bool tap(WorkflowHarness& h, int index)
{
    h.workflow->thumbImageViewWasTapped(index);
    return h.drainWorkers();
}

// Runs the workflow as a person would: tapping, waiting for the poll, until
// the result is local.
void driveToDownloaded(WorkflowHarness& h, int index)
{
    // At most 8 rounds, each choosing its step by the current status: "processing" waits on the
    // poll, "to_download" taps and lets the open delay pass, anything else is a plain tap. The
    // loop stops as soon as the status is "downloaded" and otherwise leaves the status for the
    // caller to check.
    for (int round = 0; round < 8 && h.status(index) != "downloaded"; ++round) {
        const std::string status = h.status(index);
        if (status == "processing") {
            h.pollUntil([&] { return h.status(index) != "processing"; });
        } else if (status == "to_download") {
            h.tapAndSettle(index);
        } else {
            tap(h, index);
        }
    }
}

bool waitForPuts(WorkflowHarness& h, int atLeast)
{
    // The loop runs meanwhile: a worker of ours hands its progress over.
    for (int i = 0; i < 3000 && h.storedPuts() < atLeast; ++i) {
        h.loop.waitAndRun(std::chrono::milliseconds(5));
    }
    return h.storedPuts() >= atLeast;
}

// Another process submits and uploads; it is killed once two photos are in.
bool killChildMidUpload(WorkflowHarness& h)
{
    // Saved first so that the child, reading defaults.json, finds the captured project.
    h.registry->SaveUserData();
    const std::string api = h.standIn.apiBaseUrl();
    const std::string store = h.standIn.storeHost();
    // Only four arguments after the program path, so the child submits and uploads and has no
    // status to die at.
    std::vector<std::string> args = {TAMBLIN_WORKFLOW_CHILD, h.home.path(), api, store, kProject};
    std::vector<char*> argv;
    for (auto& arg : args) {
        // data() gives the writable char* that posix_spawn takes; args outlives the spawn call.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // Each store request is slowed by 100 ms so the kill lands while the upload is under way
    // rather than after all five photos.
    h.standIn.services().faults().slowMilliseconds = 100;
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    const bool started = waitForPuts(h, 2);
    // SIGKILL gives the child no chance to save anything more; only what it saved before stays on
    // disk.
    kill(child, SIGKILL);
    int status = 0;
    // Reaped here so that status holds how the child ended.
    waitpid(child, &status, 0);
    h.standIn.services().faults().slowMilliseconds = 0;
    // The new registry is read from defaults.json, so this process goes on from what the child
    // left.
    h.restart();
    // Fails if the child got fewer than two photos in, or exited on its own before the kill.
    return started && WIFSIGNALED(status);
}

// While a child holds the project and uploads slowly, this process's Submit must refuse. Once the
// child has exited normally, the project resumes here with no photo sent twice.
TEST(WorkflowFaultMatrix, TwoSubmitsOfOneProjectAtOnceTheSecondIsToldSo)
{
    WorkflowHarness h;
    const int index = h.capture(kProject, kPhotos);
    h.registry->SaveUserData();
    std::vector<std::string> args
        = {TAMBLIN_WORKFLOW_CHILD, h.home.path(), h.standIn.apiBaseUrl(), h.standIn.storeHost(), kProject};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // 50 ms per request keeps the child in its upload while Submit is tried here.
    h.standIn.services().faults().slowMilliseconds = 50;
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // One stored PUT shows that the child has the project and is uploading.
    ASSERT_TRUE(waitForPuts(h, 1));

    EXPECT_FALSE(h.workflow->Submit(kProject));
    ASSERT_FALSE(h.delegate.alerts.empty());
    EXPECT_EQ(h.delegate.alerts.back().message, "Another Tamblin program is working on this project; let it finish first.");
    EXPECT_EQ(h.status(index), "to_create") << "this process changed nothing";

    int status = 0;
    waitpid(child, &status, 0);
    // With no status to die at, the child returns 0 once its workers are done.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    h.standIn.services().faults().slowMilliseconds = 0;
    h.restart();
    EXPECT_EQ(h.status(index), "processing");
    h.standIn.finishProcessing();
    h.tapAndSettle(index);
    EXPECT_EQ(h.status(index), "downloaded");
    // Counted across both processes, so 5 means this process resent nothing the child had stored.
    EXPECT_EQ(h.storedPuts(), kPhotos) << "every photo sent once";
}

// The registry as a new process finds it on disk.
std::string savedStatus(const WorkflowHarness& h, const std::string& name)
{
    // Reads the file anew instead of the in-memory registry. Names and statuses are parallel
    // lists; a name that is missing, or has no status at its position, gives "(not saved)". For
    // example, names [a, b] with statuses [x]: b is at 1, which is not below the size 1.
    platform::UserDefaults defaults(h.home.file("defaults.json"));
    const auto names = defaults.stringList("projectList").value_or(platform::UserDefaults::StringList{});
    const auto statuses = defaults.stringList("projectStatusList").value_or(platform::UserDefaults::StringList{});
    const auto found = std::find(names.begin(), names.end(), name);
    const auto at = static_cast<std::size_t>(found - names.begin());
    return found == names.end() || at >= statuses.size() ? std::string("(not saved)") : statuses[at];
}

// The child dies the moment the delegate is told of each status. The file must already hold that
// status, so each status is saved before it is announced.
TEST(WorkflowFaultMatrix, KilledRightAfterEachStatusTheSavedStatusIsThatOne)
{
    struct Transition {
        const char* status;
        // The "to_upload" row sets 1 so that the store drops the connection after one PUT; the
        // other rows run with no fault.
        int dropPutsAfter; // -1: no fault
    };
    const Transition transitions[] = {{"created", -1},    {"uploading", -1},   {"to_upload", 1},    {"uploaded", -1},
                                      {"processing", -1}, {"to_download", -1}, {"downloading", -1}, {"downloaded", -1}};
    WorkflowHarness h;
    int round = 0;
    for (const Transition& transition : transitions) {
        SCOPED_TRACE(transition.status);
        // Gives a fresh project per round, from "…_00" to "…_07"; eight transitions keep the
        // suffix to one digit.
        const std::string name = "2026_12_13_07_00_0" + std::to_string(round++);
        h.capture(name, 3);
        h.registry->SaveUserData();
        // This process then has no workflow until restart() builds a new one.
        h.workflow.reset(); // the child owns the project now
        h.standIn.services().faults().dropPutsAfter = transition.dropPutsAfter;
        std::vector<std::string> args
            = {TAMBLIN_WORKFLOW_CHILD, h.home.path(), h.standIn.apiBaseUrl(), h.standIn.storeHost(), name, transition.status};
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        int status = 0;
        waitpid(child, &status, 0);
        // The child returns 3 if its run ended without reaching the status, so only a SIGKILL
        // shows that the status was reached.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child never reached the status";
        EXPECT_EQ(savedStatus(h, name), transition.status);
        // Cleared before the restart so the next round starts with no store fault.
        h.standIn.services().faults().dropPutsAfter = -1;
        h.restart();
        // A project left busy by the dead process must not hold the next one.
        const int index = h.workflow->indexOf(name);
        // The dead round's project is marked done and saved, so the next child reads it from the
        // file that way.
        h.registry->projectStatusList()[static_cast<std::size_t>(index)] = "downloaded";
        h.registry->SaveUserData();
    }
}

int scenesCreated(WorkflowHarness& h)
{
    const auto received = h.standIn.services().photoScene().received();
    return static_cast<int>(
        std::count_if(received.begin(), received.end(), [](const auto& request) { return request.command == "photoscene"; }));
}

// A full disk for the registry: its file replaced by a folder, so the
// atomic rename over it fails (as it would for the superuser too, who
// writes in a read-only folder).
class RegistryUnwritable {
public:
    // The path becomes a non-empty folder, so any write that replaces defaults.json fails while
    // this object lives.
    explicit RegistryUnwritable(const WorkflowHarness& h) : m_path(h.home.file("defaults.json"))
    {
        std::filesystem::remove(m_path);
        // A child entry is made so the folder is not empty, since renaming over a non-empty folder
        // fails.
        std::filesystem::create_directories(m_path + "/in-the-way");
    }
    // Removing the folder lets later saves create the file again; until then there is no
    // defaults.json.
    ~RegistryUnwritable() { std::filesystem::remove_all(m_path); }
    // Not copyable, so the folder is removed exactly once.
    RegistryUnwritable(const RegistryUnwritable&) = delete;
    RegistryUnwritable& operator=(const RegistryUnwritable&) = delete;

private:
    std::string m_path;
};

// Two taps while the registry cannot be saved. Each must stop after creating the scene, with no
// PUT and a "cannot save" alert, and the second must not create another scene. Once saving works
// again, the same scene goes on to "downloaded".
TEST(WorkflowFaultMatrix, ANewSceneThatCannotBeSavedStopsBeforeTheUploadAndIsTheOneUsedLater)
{
    WorkflowHarness h;
    const int index = h.capture(kProject, kPhotos);
    std::string scene;
    {
        RegistryUnwritable fullDisk(h);
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt);
            ASSERT_TRUE(tap(h, index));
            // Still 1 after the second attempt: the retry reuses the scene made by the first.
            EXPECT_EQ(scenesCreated(h), 1) << "a retry must not make a second scene";
            EXPECT_EQ(h.storedPuts(), 0) << "nothing is sent after a state that could not be kept";
            ASSERT_FALSE(h.delegate.alerts.empty());
            EXPECT_NE(h.delegate.alerts.back().message.find("cannot save"), std::string::npos)
                << h.delegate.alerts.back().message;
        }
        // The identifier is held in memory even though it could not be saved.
        scene = h.identifier(index);
        EXPECT_EQ(h.status(index), "created");
    }
    // Room again: the scene made before goes on.
    driveToDownloaded(h, index);
    EXPECT_EQ(h.status(index), "downloaded");
    EXPECT_EQ(scenesCreated(h), 1);
    EXPECT_EQ(h.identifier(index), scene);
    EXPECT_EQ(h.storedPuts(), kPhotos);
    // Shows that the file, written again after the folder was removed, holds the final status.
    EXPECT_EQ(savedStatus(h, kProject), "downloaded");
}

// Each row runs in a fresh harness. It strikes, checks the status, photos and PUT count, clears
// every fault, drives the project to "downloaded" and checks that each photo was stored exactly
// once. Each row also adds a line to a printed table.
TEST(WorkflowFaultMatrix, EveryFaultEndsInAnAllowedStatusAndRecovers)
{
    const Fault faults[] = {
        {"connection dropped at photo 1",
         Moment::BeforeSubmit,
         [](WorkflowHarness& h, int index) {
             // 0 drops the connection at the first PUT; 2 and 4 in the next rows drop it at the
             // third and fifth.
             h.standIn.services().faults().dropPutsAfter = 0;
             return tap(h, index);
         },
         {"to_upload"},
         true},
        {"connection dropped at photo 3",
         Moment::BeforeSubmit,
         [](WorkflowHarness& h, int index) {
             h.standIn.services().faults().dropPutsAfter = 2;
             return tap(h, index);
         },
         {"to_upload"},
         true},
        {"connection dropped at photo 5",
         Moment::BeforeSubmit,
         [](WorkflowHarness& h, int index) {
             h.standIn.services().faults().dropPutsAfter = 4;
             return tap(h, index);
         },
         {"to_upload"},
         true},
        {"service down at creation",
         Moment::BeforeSubmit,
         [](WorkflowHarness& h, int index) {
             // The service answers 503 to scene creation, so the project should stay "to_create".
             h.standIn.services().faults().failCommand("photoscene", 503);
             return tap(h, index);
         },
         {"to_create"},
         true},
        {"5xx on AddShot of photo 3",
         Moment::BeforeSubmit,
         [](WorkflowHarness& h, int index) {
             h.standIn.services().faults().failCommand("file", 500, 2);
             return tap(h, index);
         },
         {"to_upload"},
         true},
        {"connectivity lost mid-upload",
         Moment::BeforeSubmit,
         [](WorkflowHarness& h, int index) {
             // Slowed so that the loss of connectivity arrives after two PUTs but before all five.
             h.standIn.services().faults().slowMilliseconds = 100;
             h.workflow->thumbImageViewWasTapped(index);
             const bool started = waitForPuts(h, 2);
             // The workflow is told that connectivity is gone while workers are still uploading.
             h.workflow->reachabilityChanged(false);
             h.standIn.services().faults().slowMilliseconds = 0;
             // Fails if the workers never drained, or if fewer than two PUTs had gone in before
             // the loss.
             return h.drainWorkers() && started;
         },
         {"to_upload"},
         true},
        {"SIGKILL mid-upload, restarted",
         Moment::BeforeSubmit,
         [](WorkflowHarness& h, int) { return killChildMidUpload(h); },
         {"uploading"},
         true},
        {"service restarted mid-upload",
         Moment::BeforeSubmit,
         [](WorkflowHarness& h, int index) {
             h.standIn.services().faults().slowMilliseconds = 100;
             h.workflow->thumbImageViewWasTapped(index);
             const bool started = waitForPuts(h, 2);
             h.standIn.services().photoScene().forgetScenes();
             h.standIn.services().faults().slowMilliseconds = 0;
             return h.drainWorkers() && started;
         },
         {"processing"},
         true},
        {"service restarted while processing",
         Moment::WhenProcessing,
         [](WorkflowHarness& h, int) {
             h.standIn.services().photoScene().forgetScenes();
             // Five seconds of virtual time lets one progress poll run and meet the forgotten
             // scene.
             h.loop.advance(std::chrono::seconds(5)); // the poll learns it
             return h.drainWorkers();
         },
         {"processing"},
         true},
        {"stall on result download",
         Moment::WhenReady,
         [](WorkflowHarness& h, int index) {
             // With the harness threshold set to 500 ms below, a stalled download ends quickly in
             // the network alert checked next.
             h.standIn.services().faults().stallDownloads = true;
             h.tapAndSettle(index);
             return !h.delegate.alerts.empty() && h.delegate.alerts.back().message == "Network issue. Please try again later...";
         },
         {"to_download"},
         false},
        {"push before poll",
         Moment::WhenProcessing,
         [](WorkflowHarness& h, int index) {
             std::string pushed;
             for (int i = 0; i < 200 && pushed.find(h.identifier(index)) == std::string::npos; ++i) {
                 h.standIn.services().photoScene().tick();
                 pushed = h.standIn.services().push().take("feedface03", std::chrono::milliseconds(20));
             }
             h.workflow->applyPushNotification(h.identifier(index), "done");
             // The push alone must move the project to "to_download"; after that, the later poll
             // must find polling already stopped.
             const bool early = h.status(index) == "to_download";
             h.loop.advance(std::chrono::seconds(5)); // the poll comes after
             return early && !h.workflow->isPolling();
         },
         {"to_download"},
         false},
    };

    // The column widths here match the row widths used below, so the printed table lines up.
    std::ostringstream table;
    table << std::left << std::setw(34) << "fault" << std::setw(14) << "after fault" << std::setw(6) << "PUTs" << std::setw(8)
          << "photos" << std::setw(12) << "final"
          << "PUTs in all\n";
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A 500 ms stall threshold instead of the default 120 s, so a stalled download is noticed
        // quickly.
        WorkflowHarness h(std::chrono::milliseconds(500));
        // The same token the push row takes pushes for.
        h.registry->setDeviceToken("feedface03");
        const int index = h.capture(kProject, kPhotos);
        // Later moments start from a project that was submitted and accepted for processing.
        if (fault.moment != Moment::BeforeSubmit) {
            ASSERT_TRUE(tap(h, index));
            ASSERT_EQ(h.status(index), "processing");
        }
        if (fault.moment == Moment::WhenReady) {
            ASSERT_TRUE(h.pollUntil([&] { return h.status(index) == "to_download"; }));
        }
        ASSERT_TRUE(fault.strike(h, index));
        const std::string afterFault = h.status(index);
        const int putsAfterFault = h.storedPuts();
        const int photos = h.photosOnDisk(kProject);
        EXPECT_NE(
            std::find_if(fault.allowed.begin(), fault.allowed.end(), [&](const char* allowed) { return afterFault == allowed; }),
            fault.allowed.end())
            << afterFault;
        if (fault.photosKept) {
            EXPECT_EQ(photos, kPhotos) << "photos stay until the result is in";
        }
        // Whatever the fault, no more PUTs than photos.
        EXPECT_LE(putsAfterFault, kPhotos);

        // Every fault is lifted, and connectivity is reported again, before recovery is driven.
        h.standIn.services().faults().dropPutsAfter = -1;
        h.standIn.services().faults().clearCommandFaults();
        h.standIn.services().faults().stallDownloads = false;
        h.workflow->reachabilityChanged(true);
        driveToDownloaded(h, index);
        EXPECT_EQ(h.status(index), "downloaded");
        // Across fault and recovery, a resumed upload must send only the photos the store lacks.
        EXPECT_EQ(h.storedPuts(), kPhotos) << "every photo stored exactly once";
        // The photos are gone once the result is local.
        EXPECT_EQ(h.photosOnDisk(kProject), 0);

        table << std::setw(34) << fault.name << std::setw(14) << afterFault << std::setw(6) << putsAfterFault << std::setw(8)
              << photos << std::setw(12) << h.status(index) << h.storedPuts() << "\n";
    }
    // Printed once, after every row has run.
    std::cout << table.str();
}

} // namespace
} // namespace tamblin::cloud
