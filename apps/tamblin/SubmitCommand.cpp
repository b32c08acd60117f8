// "tamblin submit" and "tamblin status": the project workflow driven from the
// command line, without any screen.
#include "SubmitCommand.h"

#include "cloud/TamblinAPI.h"
#include "cloud/workflow/ProjectStatus.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "cloud/workflow/SubmissionRun.h"
#include "gallery/kxMarketplace.h"
#include "gallery/kxMarketplaceDelegate.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "storage/DeviceIdentifier.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace tamblin::app {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Photos sent, bytes and rate: a bar on a terminal, plain lines otherwise.
class UploadMeter {
public:
    // Counts every .jpg in the project folder in m_listed and keeps the sizes of those whose names
    // contain "image_". The bar or plain lines depend on whether standard output is a terminal,
    // whatever `out` is.
    UploadMeter(const std::string& folder, std::ostream& out) : m_out(out), m_terminal(isatty(STDOUT_FILENO) == 1)
    {
        std::error_code error;
        std::vector<std::pair<std::string, std::uintmax_t>> files;
        // With the error_code, an unreadable or missing folder leaves both counts at zero instead
        // of throwing.
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) {
                files.emplace_back(name, entry.file_size(error));
                m_listed += 1;
            }
        }
        // Sorting by name puts the photos' sizes in name order, and show() sums the first `done`
        // of them.
        std::sort(files.begin(), files.end());
        for (const auto& [name, size] : files) {
            if (name.find("image_") != std::string::npos) {
                m_photoSizes.push_back(size);
            }
        }
    }

    // The workflow's fraction is photos done over the listed .jpg files less one.
    void progress(float fraction)
    {
        // For example, with 11 listed .jpg files a fraction of 0.5 gives round(0.5 × 10) = 5
        // photos. The result is capped at the number of photos.
        show(std::min(static_cast<int>(std::lround(fraction * static_cast<float>(m_listed - 1))),
                      static_cast<int>(m_photoSizes.size())));
    }
    // Every photo is in.
    void complete()
    {
        show(static_cast<int>(m_photoSizes.size()));
        endLine();
    }
    void show(int done)
    {
        // The bytes are the sizes of the first `done` photos. The rate is measured from when the
        // meter was made.
        std::uintmax_t bytes = 0;
        for (int i = 0; i < done; ++i) {
            bytes += m_photoSizes[static_cast<std::size_t>(i)];
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
        const double megabytes = static_cast<double>(bytes) / 1e6;
        char line[160];
        const int total = static_cast<int>(m_photoSizes.size());
        if (m_terminal) {
            const int width = 30;
            // With no photos the bar is drawn full. For example, 3 of 12 photos gives 3 × 30 / 12
            // = 7 marks.
            const int filled = total > 0 ? done * width / total : width;
            // The leading \r and the missing newline rewrite the same terminal line, so the line
            // stays open until endLine.
            std::snprintf(line, sizeof line, "\r[%-*s] %d/%d photos  %.1f MB  %.1f MB/s", width,
                          std::string(static_cast<std::size_t>(filled), '#').c_str(), done, total, megabytes,
                          seconds > 0 ? megabytes / seconds : 0.0);
        } else {
            std::snprintf(line, sizeof line, "sent %d/%d photos, %.1f MB, %.1f MB/s\n", done, total, megabytes,
                          seconds > 0 ? megabytes / seconds : 0.0);
        }
        m_out << line << std::flush;
        // Only terminal lines are left open, because plain lines end with their own newline.
        m_open = m_terminal;
    }
    void endLine()
    {
        // Called before any other output, so that text does not continue the bar's line.
        if (m_open) {
            m_out << "\n";
            m_open = false;
        }
    }

private:
    std::ostream& m_out;
    bool m_terminal;
    bool m_open = false;
    int m_listed = 0;
    std::vector<std::uintmax_t> m_photoSizes;
    Clock::time_point m_start = Clock::now();
};

// The browser's part, played on the command line: the gallery session is
// checked with the gallery client, statuses and alerts are printed.
class CommandLineDelegate final : public cloud::WorkflowDelegate, public gallery::kxMarketplaceDelegate {
public:
    CommandLineDelegate(std::ostream& out, UploadMeter& meter) : m_out(out), m_meter(meter) { }

    void workflowVerifyUser(cloud::ProjectWorkflow&, std::function<void(bool)> answer) override
    {
        // With no stored session the answer is false at once, and no request is made.
        const std::string session = platform::UserDefaults::standard().string("sessionID").value_or("");
        if (session.empty()) {
            answer(false);
            return;
        }
        gallery::kxMarketplace& marketplace = gallery::kxMarketplace::sharedInstance();
        marketplace.setDelegate(this);
        marketplace.setSessionID(QString::fromStdString(session));
        // The answer is kept until the gallery client calls back through one of the two methods
        // below.
        m_answer = std::move(answer);
        marketplace.getUser();
    }
    void marketplaceDidGetUser(gallery::kxMarketplace&, const QString& user) override
    {
        m_out << "signed in to the gallery as " << user.toStdString() << "\n";
        finishVerification(true);
    }
    void marketplaceGetUserFailed(gallery::kxMarketplace&, const gallery::MarketplaceError& error) override
    {
        std::cerr << "tamblin: the gallery session is not valid (" << error.message.toStdString() << ")\n";
        finishVerification(false);
    }
    void workflowOpenSignIn(cloud::ProjectWorkflow&) override { std::cerr << "tamblin: sign in first: tamblin signin USER\n"; }
    void workflowStatusChanged(cloud::ProjectWorkflow&, int index, const std::string& status, const std::string&) override
    {
        // Only this project's events are printed, and only when its status changes. Reaching
        // uploaded first fills the meter to every photo.
        if (index == project && status != m_lastStatus) {
            if (cloud::status::is(status, cloud::status::kUploaded)) {
                m_meter.complete();
            }
            m_meter.endLine();
            m_out << "status: " << status << "\n";
            m_lastStatus = status;
        }
    }
    void workflowUploadProgress(cloud::ProjectWorkflow&, int index, float fraction) override
    {
        if (index == project) {
            m_meter.progress(fraction);
        }
    }
    void workflowProcessingProgress(cloud::ProjectWorkflow&, int index, const std::string& label) override
    {
        if (index == project && label != m_lastLabel) {
            m_out << "processing " << label << "\n";
            m_lastLabel = label;
        }
    }
    void workflowAlert(cloud::ProjectWorkflow&, const platform::Alert& alert, platform::Alerts::Answer) override
    {
        m_meter.endLine();
        std::cerr << (alert.title.empty() ? "" : alert.title + ": ") << alert.message << "\n";
        // Kept so the run's final message is not printed a second time.
        lastAlert = alert.message;
    }

    // Set by runSubmitCommand to the workflow's index of the project. -1 matches no index.
    int project = -1;
    std::string lastAlert;

private:
    void finishVerification(bool ok)
    {
        // The answer is moved out and m_answer cleared before it is called, so only the first
        // callback answers. A verification started from inside `answer` is also not wiped
        // afterwards.
        if (auto answer = std::move(m_answer)) {
            m_answer = {};
            answer(ok);
        }
    }

    std::ostream& m_out;
    UploadMeter& m_meter;
    std::function<void(bool)> m_answer;
    std::string m_lastStatus;
    std::string m_lastLabel;
};

// The alerts say what a person at the screen can do; the command line adds
// why the service could not be used. With no client made (the host was not
// reachable at all) one request is made to learn why.
std::string failureCause(cloud::ProjectWorkflow& workflow)
{
    // A null client means none was made for this run. The shared one is used then, and if it holds
    // no failure, one status request is sent to record a reason.
    cloud::TamblinAPI* used = workflow.tamblin();
    cloud::TamblinAPI& api = used != nullptr ? *used : cloud::TamblinAPI::sharedTamblinObj();
    if (used == nullptr && api.lastFailure().empty()) {
        api.SendApiMessage(nullptr, true, false, "service/status");
    }
    return api.lastFailure();
}

// The run's ends are the command's exit codes.
using End = cloud::SubmissionRun::End;
// The build fails if a run end and its exit code ever stop matching, which lets the function
// return the end as its exit code.
static_assert(static_cast<int>(End::Done) == kSubmitDone && static_cast<int>(End::NotSignedIn) == kSubmitNotSignedIn
              && static_cast<int>(End::Unreachable) == kSubmitUnreachable
              && static_cast<int>(End::Interrupted) == kSubmitInterrupted && static_cast<int>(End::Refused) == kSubmitRefused
              && static_cast<int>(End::FetchFailed) == kSubmitFetchFailed && static_cast<int>(End::TimedOut) == kSubmitTimedOut);

} // namespace

int runSubmitCommand(const QStringList& arguments, std::ostream& out)
{
    cloud::SubmissionRun::Options options;
    QStringList rest = arguments;
    // --wait may stand anywhere among the arguments; removing it also records whether it was
    // there.
    options.wait = rest.removeAll("--wait") > 0;
    const qsizetype limitAt = rest.indexOf("--time-limit");
    if (limitAt >= 0) {
        bool number = false;
        // A missing value leaves `number` false. Zero and negative values are refused as well.
        const int seconds = limitAt + 1 < rest.size() ? rest.at(limitAt + 1).toInt(&number) : 0;
        if (!number || seconds <= 0) {
            std::cerr << "tamblin: --time-limit takes a number of seconds\n";
            return kSubmitUsage;
        }
        options.timeLimit = std::chrono::seconds(seconds);
        // The option and its value are removed, so only "submit PROJECT" should remain.
        rest.remove(limitAt, 2);
    }
    if (rest.size() != 2) {
        std::cerr << "usage: tamblin submit PROJECT [--wait] [--time-limit SECONDS]\n";
        return kSubmitUsage;
    }
    const std::string name = rest.at(1).toStdString();
    storage::CoreObj& registry = storage::CoreObj::sharedCoreObj();
    platform::RunLoop& loop = *platform::RunLoop::main();
    // The meter lists the project's folder now, before the run changes anything.
    UploadMeter meter(platform::paths::join(platform::paths::documents(), name), out);
    CommandLineDelegate delegate(out, meter);
    cloud::SubmissionRun run(loop, registry, name, options, delegate);
    platform::Reachability reachability(platform::Reachability::Config::fromSettings());

    cloud::ProjectWorkflow::Environment environment(loop, registry);
    environment.documents = platform::paths::documents();
    environment.storeHost = platform::Settings::shared().text(platform::setting::kObjectStoreHost);
    // Any idiom other than "phone" counts as a tablet.
    environment.tablet = platform::Settings::shared().text(platform::setting::kDeviceIdiom) != "phone";
    environment.deviceID = storage::uniqueGlobalDeviceIdentifier().value_or("");
    environment.bundleVersion = TAMBLIN_VERSION;
    environment.sharedApi = []() -> cloud::TamblinAPI& { return cloud::TamblinAPI::sharedTamblinObj(); };
    environment.reachability = &reachability;
    cloud::ProjectWorkflow workflow(environment, run);

    // An unknown name gives -1, and the command ends with the usage code.
    delegate.project = workflow.indexOf(name);
    if (delegate.project < 0) {
        std::cerr << "tamblin: no project named " << name << " (see tamblin status)\n";
        return kSubmitUsage;
    }
    out << "project " << name << ": " << registry.projectStatusList()[static_cast<std::size_t>(delegate.project)] << "\n";
    workflow._checkInternetConnection("START");

    QEventLoop events;
    // The run may finish inside start. The event loop is entered only when it has not, because a
    // quit before exec would not end the exec that follows.
    run.start(workflow, [&](const cloud::SubmissionRun::Outcome&) { events.quit(); });
    if (!run.finished()) {
        events.exec();
    }
    const cloud::SubmissionRun::Outcome& outcome = *run.outcome();
    meter.endLine();
    out << "project " << name << ": " << outcome.status << "\n";
    // A message already shown as an alert is not repeated.
    if (!outcome.message.empty() && outcome.message != delegate.lastAlert) {
        std::cerr << "tamblin: " << outcome.message << "\n";
    }
    if (outcome.end != cloud::SubmissionRun::End::Done) {
        // A cause is looked up only when the run did not end Done.
        if (const std::string cause = failureCause(workflow); !cause.empty()) {
            std::cerr << "tamblin: cause: " << cause << "\n";
        }
    }
    if (outcome.end == cloud::SubmissionRun::End::Done && options.wait) {
        out << "result: " << platform::paths::join(platform::paths::documents(), name) << "\n";
    }
    return static_cast<int>(outcome.end);
}

// With no name every project is listed. With a name only that project is listed, along with its
// photo count and whether an upload can resume. An unknown name exits with the usage code.
int runStatusCommand(const QStringList& arguments, std::ostream& out)
{
    storage::CoreObj& registry = storage::CoreObj::sharedCoreObj();
    const auto& names = registry.projectList();
    const std::string wanted = arguments.size() >= 2 ? arguments.at(1).toStdString() : "";
    // Starts true when no name is given, so an empty registry prints nothing and exits with 0.
    bool found = wanted.empty();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!wanted.empty() && names[i] != wanted) {
            continue;
        }
        found = true;
        const std::string id = i < registry.projectIDList().size() ? registry.projectIDList()[i] : "?";
        const std::string projectStatus = i < registry.projectStatusList().size() ? registry.projectStatusList()[i] : "?";
        out << names[i] << "  " << projectStatus << "  id " << id;
        if (!wanted.empty()) {
            int photos = 0;
            std::error_code error;
            const std::string folder = platform::paths::join(platform::paths::documents(), names[i]);
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                // Counts entries whose names begin with "image_", whatever their extension.
                photos += entry.path().filename().string().rfind("image_", 0) == 0 ? 1 : 0;
            }
            // The presence of an "uploadstate" file in the folder is reported as an upload to
            // resume.
            out << "  photos on disk " << photos << (fs::exists(folder + "/uploadstate", error) ? "  upload to resume" : "");
        }
        out << "\n";
    }
    if (!found) {
        std::cerr << "tamblin: no project named " << wanted << "\n";
        return kSubmitUsage;
    }
    return 0;
}

} // namespace tamblin::app
