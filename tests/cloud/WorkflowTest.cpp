// The project workflow against the stand-in services: the road from a
// capture to a result, the status model, the poll, the upload workers and
// the imports.
#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "PushRelay.h"
#include "WorkflowHarness.h"
#include "cloud/workflow/ProjectStatus.h"
#include "platform/FileContents.h"
#include "support/HeldWallClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace tamblin::cloud {
namespace {

namespace fs = std::filesystem;
using test::WorkflowHarness;

// True when any entry in folder has a name ending in end. The error_code overload means a missing
// folder yields no entries, and so false, instead of throwing.
bool hasFileEnding(const std::string& folder, const std::string& end)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The size check comes first so that name.size() - end.size() cannot wrap around for a
        // name shorter than end.
        if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

// Names of every entry directly under the documents folder, files and folders alike. Tests compare
// two snapshots to show an import left nothing behind.
std::set<std::string> projectFolders(const WorkflowHarness& h)
{
    std::set<std::string> folders;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(h.documents, error)) {
        folders.insert(entry.path().filename().string());
    }
    return folders;
}

// Collapses repeated reports: a run of equal statuses for the project counts once, so created,
// uploading, uploading, uploaded becomes created, uploading, uploaded. A status that comes back
// after a different one is listed again.
std::vector<std::string> statusesOf(const test::RecordingWorkflowDelegate& delegate, int index)
{
    std::vector<std::string> seen;
    for (const auto& change : delegate.statuses) {
        if (change.index == index && (seen.empty() || seen.back() != change.status)) {
            seen.push_back(change.status);
        }
    }
    return seen;
}

// Follows one capture of 4 photos the whole way: a tap uploads and starts processing, the poll
// reaches "to_download", a second tap downloads and opens it, and after a restart a third tap
// opens it again.
TEST(Workflow, CaptureGoesFromToCreateToDownloaded)
{
    WorkflowHarness h;
    h.registry->setDeviceToken("feedface01");
    // A fresh capture is registered as "to_create" with identifier "-1", which
    // status::needsCreation treats as needing a scene on the service.
    const int index = h.capture("2026_12_13_02_00_00", 4);
    ASSERT_EQ(h.status(index), "to_create");
    ASSERT_EQ(h.identifier(index), "-1");

    h.workflow->thumbImageViewWasTapped(index);
    ASSERT_TRUE(h.drainWorkers());
    EXPECT_EQ(h.status(index), "processing");
    EXPECT_EQ(h.storedPuts(), 4);
    EXPECT_EQ(h.photosOnDisk("2026_12_13_02_00_00"), 4) << "photos stay until the result is in";
    EXPECT_TRUE(fs::exists(h.folder("2026_12_13_02_00_00") + "/icon.jpg"));
    // The projectID file must hold the same identifier as the registry; the mail tests read this
    // file to find a project's scene.
    EXPECT_EQ(platform::readFileContents(h.folder("2026_12_13_02_00_00") + "/projectID").value_or(""), h.identifier(index));
    EXPECT_EQ(h.delegate.uploadProgress, (std::vector<float>{0.25f, 0.5f, 0.75f})) << "i / N with the icon listed";
    EXPECT_TRUE(h.workflow->isPolling());

    // Once the status is "to_download" the poll has stopped. The delegate's last label is "100%",
    // while the workflow's own label text is expected back at "0%".
    ASSERT_TRUE(h.pollUntil([&] { return h.status(index) == "to_download"; }));
    EXPECT_FALSE(h.workflow->isPolling());
    EXPECT_EQ(h.delegate.processingLabels.back(), "100%");
    EXPECT_EQ(h.workflow->lastStatusLabelText(), "0%");

    h.tapAndSettle(index);
    EXPECT_EQ(h.status(index), "downloaded");
    EXPECT_EQ(h.delegate.opened, std::vector<int>{index});
    EXPECT_TRUE(hasFileEnding(h.folder("2026_12_13_02_00_00"), ".obj"));
    EXPECT_EQ(h.photosOnDisk("2026_12_13_02_00_00"), 0) << "the photos go with the result in";
    EXPECT_FALSE(fs::exists(h.folder("2026_12_13_02_00_00") + "/uploadstate"));
    // gtest evaluates the streamed text only when the check fails, so front() is reached only when
    // the list is not empty.
    EXPECT_TRUE(h.delegate.alerts.empty()) << h.delegate.alerts.front().message;
    // The full sequence of distinct statuses from the first tap to the opened result.
    EXPECT_EQ(
        statusesOf(h.delegate, index),
        (std::vector<std::string>{"created", "uploading", "uploaded", "processing", "to_download", "downloading", "downloaded"}));

    // Saved: a restart finds the project where it was left, the service's id kept.
    const std::string id = h.identifier(index);
    // Saving before the restart is what lets the new workflow find the project and its identifier.
    h.registry->SaveUserData();
    h.restart();
    EXPECT_EQ(h.identifier(index), id);
    h.tapAndSettle(index);
    EXPECT_EQ(h.delegate.opened, (std::vector<int>{index, index})) << "a downloaded project opens again";
}

TEST(Workflow, SubmissionFromEachStatusOfTheModel)
{
    struct Case {
        const char* name;
        const char* status;
        const char* identifier; // "new": a scene made on the service first
        // Left empty for cases without a fault; it is called only when set.
        std::function<void(WorkflowHarness&, const std::string& identifier)> fault;
        const char* expected;
        int expectedPuts;
        const char* expectedAlert;
    };
    const Case cases[] = {
        {"to_create", "to_create", "-1", {}, "processing", 3, ""},
        {"empty identifier", "created", "", {}, "processing", 3, ""},
        {"created", "created", "new", {}, "processing", 3, ""},
        {"to_upload, fresh state", "to_upload", "new", {}, "processing", 3, ""},
        {"creation refused", "to_create", "-1",
         [](WorkflowHarness& h, const std::string&) { h.standIn.services().faults().failCommand("photoscene", 503); },
         "to_create", 0, "Failed to connect to server, please make sure you are connected to wifi."},
        {"creation answer without id", "to_create", "-1",
         [](WorkflowHarness& h, const std::string&) { h.standIn.services().faults().malformedAnswers = true; }, "to_create", 0,
         "Failed to connect to server, please make sure you are connected to wifi."},
        {"processing refused", "created", "new",
         [](WorkflowHarness& h, const std::string& identifier) {
             // Only the processing command of this scene fails, so creation and upload still
             // succeed and the project stops at "uploaded".
             h.standIn.services().faults().failCommand("photoscene/" + identifier, 500);
         },
         "uploaded", 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkflowHarness h;
        const int index = h.capture("p", 3);
        std::string identifier = c.identifier;
        // "new" means a scene is created on the service first and its real identifier is used, as
        // if creation had already happened.
        if (identifier == "new") {
            ASSERT_TRUE(h.api->CreatePhotoscene2("p", 4, "", "d", "t", "", "obj"));
            identifier = h.api->photoSceneID();
        }
        // Writing the registry's lists directly puts the project into the case's status without
        // going through the workflow.
        h.registry->projectIDList()[static_cast<std::size_t>(index)] = identifier;
        h.registry->projectStatusList()[static_cast<std::size_t>(index)] = c.status;
        if (c.fault) {
            c.fault(h, identifier);
        }
        h.workflow->Submit("p");
        ASSERT_TRUE(h.drainWorkers());
        EXPECT_EQ(h.status(index), c.expected);
        EXPECT_EQ(h.storedPuts(), c.expectedPuts);
        const auto messages = h.delegate.alertMessages();
        // An empty expected alert means no alert at all; *c.expectedAlert is false only for "".
        if (*c.expectedAlert) {
            EXPECT_NE(std::find(messages.begin(), messages.end(), c.expectedAlert), messages.end());
        } else {
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
        EXPECT_EQ(h.photosOnDisk("p"), 3) << "photos stay until the result is in";
        // After the fault is cleared, a tap on an "uploaded" project must only ask for processing:
        // the stored count stays the same.
        if (std::string(c.expected) == "uploaded") {
            // Tapped again once the service takes it: the processing request only.
            h.standIn.services().faults().clearCommandFaults();
            h.workflow->thumbImageViewWasTapped(index);
            ASSERT_TRUE(h.drainWorkers());
            EXPECT_EQ(h.status(index), "processing");
            EXPECT_EQ(h.storedPuts(), c.expectedPuts) << "nothing sent again";
        }
    }
}

// Two gates come before submission. When signed out, a tap shows one alert with a single OK
// button, opens the sign-in screen once and leaves the status alone. When signed in, a second
// project is refused while the first is busy.
TEST(Workflow, SignInGateAndBusyProject)
{
    WorkflowHarness h;
    const int first = h.capture("first", 2);
    const int second = h.capture("second", 2);
    h.delegate.signedIn = false;
    h.workflow->thumbImageViewWasTapped(first);
    EXPECT_EQ(h.status(first), "to_create");
    ASSERT_EQ(h.delegate.alerts.size(), 1u);
    EXPECT_EQ(h.delegate.alerts[0].message, "You must Sign In to submit capture");
    EXPECT_EQ(h.delegate.alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(h.delegate.signInScreens, 1);

    h.delegate.signedIn = true;
    h.workflow->thumbImageViewWasTapped(first);
    ASSERT_TRUE(h.drainWorkers());
    ASSERT_EQ(h.status(first), "processing");
    // first is now "processing", which status::isBusy treats as busy, so a tap on second is
    // refused.
    h.workflow->thumbImageViewWasTapped(second);
    EXPECT_EQ(h.status(second), "to_create");
    EXPECT_EQ(h.delegate.alerts.back().title, "Korvex Message");
    EXPECT_EQ(h.delegate.alerts.back().message, "Please let the current project finish");

    // An "error" project does nothing when tapped.
    h.registry->projectStatusList()[static_cast<std::size_t>(second)] = "error";
    // The alert count is kept so the tap on the "error" project can be shown to add no alert.
    const auto alerts = h.delegate.alerts.size();
    h.workflow->thumbImageViewWasTapped(second);
    EXPECT_EQ(h.status(second), "error");
    EXPECT_EQ(h.delegate.alerts.size(), alerts);
}

// One hour of processing keeps the project "processing" and the poll running. Zero processing time
// reaches "to_download" and stops the poll. A failing progress request stops the poll but leaves
// the status unchanged.
TEST(Workflow, ProgressPollContinuesStopsAtHundredAndAtAFailure)
{
    struct Case {
        const char* name;
        std::chrono::milliseconds processing;
        bool failPoll;
        const char* expected;
        bool stillPolling;
    };
    const Case cases[] = {
        {"still processing (below 100)", std::chrono::hours(1), false, "processing", true},
        {"reaches 100", std::chrono::milliseconds(0), false, "to_download", false},
        {"poll fails", std::chrono::hours(1), true, "processing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkflowHarness h;
        h.standIn.services().photoScene().setProcessingTime(c.processing);
        const int index = h.capture("p", 2);
        h.workflow->Submit("p");
        ASSERT_TRUE(h.drainWorkers());
        ASSERT_EQ(h.status(index), "processing");
        if (c.failPoll) {
            h.standIn.services().faults().failCommand("photoscene/" + h.identifier(index) + "/progress", 500);
        }
        h.standIn.services().photoScene().tick(); // processing of no time is over now
        h.loop.advance(std::chrono::seconds(5));
        EXPECT_EQ(h.status(index), c.expected);
        EXPECT_EQ(h.workflow->isPolling(), c.stillPolling);
        if (c.stillPolling) {
            ASSERT_FALSE(h.delegate.processingLabels.empty());
            EXPECT_NE(h.delegate.processingLabels.back(), "100%");
            h.loop.advance(std::chrono::seconds(5));
            EXPECT_EQ(h.delegate.processingLabels.size(), 2u) << "one poll every 5 seconds";
        }
    }
}

// Three submissions against a slowed service must run at most two upload workers. Losing
// connectivity mid-upload cancels both and leaves resumable state. A later resume stores each
// photo exactly once.
TEST(Workflow, AtMostTwoWorkersAndCancellationLeavesAResumableUpload)
{
    WorkflowHarness h;
    const int a = h.capture("a", 4);
    const int b = h.capture("b", 4);
    const int c = h.capture("c", 4);
    // A 150 ms delay on each answer keeps the workers running while their counts and statuses are
    // checked.
    h.standIn.services().faults().slowMilliseconds = 150;
    h.workflow->Submit("a");
    h.workflow->Submit("b");
    h.workflow->Submit("c");
    // A repeat Submit for a project whose worker is running adds no worker: both counts stay at 2.
    h.workflow->Submit("a"); // a second tap while its worker runs
    EXPECT_EQ(h.workflow->registeredWorkers(), 2u);
    EXPECT_EQ(h.workflow->runningWorkers(), 2u);
    EXPECT_EQ(h.status(a), "uploading");
    EXPECT_EQ(h.status(b), "uploading");
    EXPECT_EQ(h.status(c), "created") << "no third worker";

    // Connectivity lost while the first photos are on their way.
    while (h.storedPuts() < 1) {
        // Waits in 10 ms steps until the first photo is stored, so the cancellation lands in the
        // middle of an upload.
        h.loop.waitAndRun(std::chrono::milliseconds(10));
    }
    // Losing connectivity unregisters the workers at once and sets both projects back to
    // "to_upload". drainWorkers then waits for the cancelled threads to end without changing the
    // statuses.
    h.workflow->reachabilityChanged(false);
    EXPECT_EQ(h.workflow->registeredWorkers(), 0u);
    EXPECT_EQ(h.status(a), "to_upload");
    EXPECT_EQ(h.status(b), "to_upload");
    ASSERT_TRUE(h.drainWorkers());
    EXPECT_EQ(h.status(a), "to_upload");
    EXPECT_EQ(h.photosOnDisk("a"), 4);
    // After cancellation the photos stay on disk, and the upload state file reads "false".
    EXPECT_EQ(platform::readFileContents(h.folder("a") + "/uploadstate").value_or(""), "false");
    const int sentBeforeResume = h.storedPuts();
    // Fewer than the 8 photos of a and b were stored before the cancellation.
    EXPECT_LT(sentBeforeResume, 8);

    h.standIn.services().faults().slowMilliseconds = 0;
    // The resumes run one after the other with no delay. A total of 8 means no photo of a or b was
    // stored twice.
    h.workflow->Submit("a");
    ASSERT_TRUE(h.drainWorkers());
    h.workflow->Submit("b");
    ASSERT_TRUE(h.drainWorkers());
    EXPECT_EQ(h.status(a), "processing");
    EXPECT_EQ(h.status(b), "processing");
    EXPECT_EQ(h.storedPuts(), 8) << "each photo of a and b stored once";
}

// The upload state file is overwritten with unreadable bytes, "false" and "no" in turn. Each time
// the resume must reach "processing" with 3 photos stored for 3 photos.
TEST(Workflow, DamagedUploadStateResumesAndSendsOnlyWhatIsMissing)
{
    for (const std::string& state : {std::string("\xFF\xFE garbage"), std::string("false"), std::string("no")}) {
        SCOPED_TRACE(state);
        WorkflowHarness h;
        const int index = h.capture("p", 3);
        ASSERT_TRUE(h.api->CreatePhotoscene2("p", 4, "", "d", "t", "", "obj"));
        h.registry->projectIDList()[static_cast<std::size_t>(index)] = h.api->photoSceneID();
        h.registry->projectStatusList()[static_cast<std::size_t>(index)] = "to_upload";
        // One photo is in the store already.
        h.standIn.services().faults().dropPutsAfter = 1;
        h.workflow->Submit("p");
        ASSERT_TRUE(h.drainWorkers());
        ASSERT_EQ(h.storedPuts(), 1);
        h.standIn.services().faults().dropPutsAfter = -1;
        // The state file is replaced after the first partial upload, so the resume runs with a
        // state it cannot rely on.
        test::writeFile(h.folder("p") + "/uploadstate", state);
        h.workflow->Submit("p");
        ASSERT_TRUE(h.drainWorkers());
        EXPECT_EQ(h.status(index), "processing");
        EXPECT_EQ(h.storedPuts(), 3);
    }
}

TEST(Workflow, ResultNamingAnotherSceneIsNotTaken)
{
    WorkflowHarness h;
    const int index = h.readyProject("p", 2);
    ASSERT_EQ(h.status(index), "to_download");
    // The stored package is swapped for one of another scene.
    const std::string key = "RESULTS/" + h.identifier(index) + "/scene.3dp";
    std::string package = h.standIn.services().store().get(key).value();
    // Builds the identifier with a zero byte after each character, the way ASCII text appears in
    // little-endian UTF-16: "AB" becomes 'A', 0, 'B', 0.
    const std::string id16 = [&] {
        std::string wide;
        for (char ch : h.identifier(index)) {
            wide += ch;
            wide += '\0';
        }
        return wide;
    }();
    // The first character of the first occurrence becomes 'Q', so the package now names a scene
    // other than the project's.
    const auto at = package.find(id16);
    ASSERT_NE(at, std::string::npos);
    package[at] = 'Q';
    ASSERT_TRUE(h.standIn.services().store().put(key, package, "STANDARD"));

    // The altered package is refused: the project stays "to_download", the network alert is shown,
    // nothing opens and no .obj file is written.
    h.tapAndSettle(index);
    EXPECT_EQ(h.status(index), "to_download");
    ASSERT_FALSE(h.delegate.alerts.empty());
    EXPECT_EQ(h.delegate.alerts.back().message, "Network issue. Please try again later...");
    EXPECT_TRUE(h.delegate.opened.empty());
    EXPECT_FALSE(hasFileEnding(h.folder("p"), ".obj"));
}

// The viewer's mail carries the link of the scene the folder's "projectID"
// names: an imported project's names the package's scene, whose link the
// service gives.
void expectMailCarriesTheLink(WorkflowHarness& h, const std::string& project, const std::string& scene)
{
    // ASSERT in this helper ends only the helper; the calling test goes on.
    SCOPED_TRACE(project);
    const std::optional<std::string> kept = platform::readFileContents(h.folder(project) + "/projectID");
    ASSERT_TRUE(kept.has_value()) << "an imported project keeps no scene identifier";
    EXPECT_EQ(*kept, scene);
    const std::string link = h.workflow->GetPhotosceneLinkForPID(*kept);
    EXPECT_NE(link.find(scene), std::string::npos) << "link: " << link;
}

// A package arriving through the inbox first opens the project that already holds its scene. Once
// no project holds that scene it is imported as a new project. A damaged file leaves nothing
// behind, and a name reaching outside the inbox is ignored.
TEST(Workflow, MailedPackageImportsOnceAndOpensTheKnownProject)
{
    // The held clock keeps the time still, so project names taken from the second collide unless
    // it is advanced.
    test::HeldWallClock clock;
    WorkflowHarness h;
    const int index = h.readyProject("p", 2);
    ASSERT_EQ(h.status(index), "to_download");
    h.tapAndSettle(index);
    ASSERT_EQ(h.status(index), "downloaded");
    const std::string package = platform::readFileContents(h.folder("p") + "/scene.3dp").value();
    const std::string scene = h.identifier(index);

    // A package of a registered scene: the project is opened, nothing new.
    const int other = h.registerProject("other", "downloaded", "-3");
    // The registry is now p then other. Opening p moves it to the end, which is why the opened
    // index is 1.
    test::writeFile(h.documents + "/Inbox/mailed.3dp", package);
    h.workflow->ReceiveMailedFile("mailed.3dp");
    h.drainWorkers();
    EXPECT_EQ(h.registry->projectList().size(), 2u);
    EXPECT_EQ(h.registry->projectList().back(), "p") << "moved to the end";
    EXPECT_EQ(h.delegate.opened.back(), 1);
    EXPECT_FALSE(h.registry->firstLaunch());
    (void)other;

    // The same package once the project is gone: imported as a new project.
    h.registry->projectIDList()[1] = "-2";
    clock.advance(); // project names are by the second
    test::writeFile(h.documents + "/Inbox/again.3dp", package);
    h.workflow->ReceiveMailedFile("again.3dp");
    ASSERT_TRUE(h.drainWorkers());
    ASSERT_EQ(h.registry->projectList().size(), 3u);
    const std::string imported = h.registry->projectList().back();
    EXPECT_TRUE(h.registry->ProjectComeFormOutside(imported));
    EXPECT_EQ(h.registry->projectStatusList().back(), "downloaded");
    // The new project takes the scene identifier carried in the package, not the placeholder.
    EXPECT_NE(h.registry->projectIDList().back(), "-2") << "the package's identifier is taken";
    EXPECT_TRUE(hasFileEnding(h.folder(imported), ".obj"));
    // Index 2 is the imported project, the third in the list.
    EXPECT_EQ(h.delegate.opened.back(), 2);
    expectMailCarriesTheLink(h, imported, scene);

    // A damaged one, in the same second: the "Receiving file" alert, and
    // nothing is left of it, neither a project nor its folder.
    const auto foldersBefore = projectFolders(h);
    // 4096 zero bytes stand for a damaged package; the import must fail and remove its partial
    // project and folder.
    test::writeFile(h.documents + "/Inbox/broken.3dp", std::string(4096, '\0'));
    h.workflow->ReceiveMailedFile("broken.3dp");
    ASSERT_TRUE(h.drainWorkers());
    EXPECT_EQ(h.delegate.alerts.back().title, "Receiving file");
    EXPECT_EQ(h.delegate.alerts.back().message, "Network issue. Please try again later...");
    EXPECT_EQ(h.registry->projectList().size(), 3u);
    EXPECT_EQ(projectFolders(h), foldersBefore);

    // Names from outside stay inside the inbox.
    const auto projects = h.registry->projectList().size();
    // A name with ".." must not reach a file outside the inbox; the project count stays the same.
    h.workflow->ReceiveMailedFile("../defaults.json");
    EXPECT_EQ(h.registry->projectList().size(), projects);
}

// With no client and no reachable service, a package whose scene a project already holds must
// still open that project. It must also remove the inbox file and leave no copy.
TEST(Workflow, APackageOfAKnownSceneOpensItsProjectWithNoServiceAtAll)
{
    WorkflowHarness h;
    const int index = h.readyProject("p", 2);
    h.tapAndSettle(index);
    ASSERT_EQ(h.status(index), "downloaded");
    const std::string package = platform::readFileContents(h.folder("p") + "/scene.3dp").value();

    // A new start with the service gone: no client has been made yet.
    h.restart();
    h.workflow->setTamblin(nullptr);
    h.api->SetBaseURL("http://127.0.0.1:1/API/2.0/");
    const auto requestsBefore = h.standIn.services().photoScene().received().size();
    const auto foldersBefore = projectFolders(h);
    test::writeFile(h.documents + "/Inbox/mailed.3dp", package);
    h.workflow->ReceiveMailedFile("mailed.3dp");
    ASSERT_TRUE(h.drainWorkers());
    EXPECT_EQ(h.registry->projectList(), std::vector<std::string>{"p"}) << "nothing new registered";
    ASSERT_FALSE(h.delegate.opened.empty());
    EXPECT_EQ(h.delegate.opened.back(), 0);
    EXPECT_TRUE(h.delegate.alerts.empty() || h.delegate.alerts.back().title != "Receiving file");
    EXPECT_EQ(projectFolders(h), foldersBefore) << "no copy is left behind";
    EXPECT_FALSE(fs::exists(h.documents + "/Inbox/mailed.3dp"));
    EXPECT_EQ(h.standIn.services().photoScene().received().size(), requestsBefore);
}

// A package from the gallery is imported as a new project each time, with its own folder even
// within the same held second. Bytes that are not a package add nothing and give the "Connection
// failed" alert.
TEST(Workflow, GalleryDownloadAddsAProjectOrLeavesNothing)
{
    test::HeldWallClock clock;
    WorkflowHarness h;
    const int index = h.readyProject("p", 2);
    ASSERT_EQ(h.status(index), "to_download");
    const std::string package = h.standIn.services().store().get("RESULTS/" + h.identifier(index) + "/scene.3dp").value();

    h.workflow->marketplaceDidDownloadFile(package);
    ASSERT_EQ(h.registry->projectList().size(), 2u);
    EXPECT_EQ(h.delegate.notices, std::vector<std::string>{"File added to Captures Tab"});
    EXPECT_TRUE(hasFileEnding(h.folder(h.registry->projectList().back()), ".obj"));
    expectMailCarriesTheLink(h, h.registry->projectList().back(), h.identifier(index));

    // The same again within the same second: a folder of its own.
    h.workflow->marketplaceDidDownloadFile(package);
    ASSERT_EQ(h.registry->projectList().size(), 3u);
    EXPECT_NE(h.registry->projectList()[1], h.registry->projectList()[2]);
    EXPECT_TRUE(hasFileEnding(h.folder(h.registry->projectList()[1]), ".obj"));
    EXPECT_TRUE(hasFileEnding(h.folder(h.registry->projectList()[2]), ".obj"));

    const auto foldersBefore = projectFolders(h);
    h.workflow->marketplaceDidDownloadFile("<html>not a package</html>");
    EXPECT_EQ(h.registry->projectList().size(), 3u);
    EXPECT_EQ(projectFolders(h), foldersBefore);
    EXPECT_EQ(h.delegate.alerts.back().title, "Connection failed");
}

TEST(Workflow, PushAndServiceGate)
{
    WorkflowHarness h;
    h.registry->setDeviceToken("feedface02");
    const int index = h.capture("p", 2);
    h.workflow->Submit("p");
    ASSERT_TRUE(h.drainWorkers());
    // The push comes from the relay when processing ends.
    std::string pushed;
    // Up to 100 rounds of a tick and a 20 ms wait for a push to the device token: about two
    // seconds at most before the assertion fails.
    for (int i = 0; i < 100 && pushed.empty(); ++i) {
        h.standIn.services().photoScene().tick();
        pushed = h.standIn.services().push().take("feedface02", std::chrono::milliseconds(20));
    }
    ASSERT_NE(pushed.find(h.identifier(index)), std::string::npos);
    h.workflow->applyPushNotification(h.identifier(index), "done");
    EXPECT_EQ(h.status(index), "to_download");
    EXPECT_EQ(h.delegate.alerts.back().title, "Project Notification");
    // A push for an unknown identifier changes no project.
    h.workflow->applyPushNotification("unknown", "error");
    EXPECT_EQ(h.status(index), "to_download");

    // The service gate answers yes without a message; the version is known.
    EXPECT_TRUE(h.workflow->CanContinue("CREATE", true));
    EXPECT_EQ(h.delegate.exits, 0);
    // IsUpToDate gives 1 when the version is known and -1 when the service answers 503.
    // CanContinue still lets the action through while the service errs.
    EXPECT_EQ(h.workflow->IsUpToDate(), 1);
    h.standIn.services().faults().httpErrorStatus = 503;
    EXPECT_EQ(h.workflow->IsUpToDate(), -1);
    EXPECT_TRUE(h.workflow->CanContinue("CREATE", true));
}

// Each case sets the service's status message and checks the gate's answer, the alerts and the
// exits. A non-stopping message is shown and the gate lets the action through. A stopping message
// blocks it and exits when the alert is answered, or at once if the message is empty. With
// exitOnStop false there is no exit. A message of level "other" is ignored.
TEST(Workflow, ServerMessagesOfTheGate)
{
    struct Case {
        const char* level;
        const char* message;
        bool stop;
        bool exitOnStop;
        bool expected;
        int alerts;
        int exits; // at once, or when the alert is answered
    };
    const Case cases[] = {
        {"client", "Maintenance tonight", false, true, true, 1, 0},
        {"user", "Account closed", true, true, false, 1, 1},
        {"user", "", true, true, false, 0, 1},
        {"client", "Stop", true, false, false, 1, 0},
        {"other", "Not for us", true, true, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + c.message);
        WorkflowHarness h;
        h.standIn.services().photoScene().setStatusMessage(c.level, c.message, c.stop);
        // Alerts and answers from building the harness are dropped so the counts cover only this
        // CanContinue call.
        h.delegate.alerts.clear();
        h.delegate.alertAnswers.clear();
        EXPECT_EQ(h.workflow->CanContinue("CREATE", c.exitOnStop), c.expected);
        ASSERT_EQ(static_cast<int>(h.delegate.alerts.size()), c.alerts);
        if (c.alerts > 0) {
            EXPECT_EQ(h.delegate.alerts[0].title, "Korvex Message");
            EXPECT_EQ(h.delegate.alerts[0].message, c.message);
            // Calling the first alert's answer with button 0 plays the user answering it, which is
            // when a deferred exit happens.
            if (h.delegate.alertAnswers[0]) {
                h.delegate.alertAnswers[0](0);
            }
        }
        EXPECT_EQ(h.delegate.exits, c.exits);
    }
}

} // namespace
} // namespace tamblin::cloud
