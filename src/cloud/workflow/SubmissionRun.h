#pragma once

#include "cloud/workflow/WorkflowDelegate.h"
#include "platform/RunLoop.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::cloud {

class ProjectWorkflow;

// Follows one project from a submission to a status it can rest in, tapping
// its thumbnail as a person would whenever its status calls for it. Each step
// looks at the status the registry holds now, never at what an earlier step
// expected, so it ends however the poll, a tap or the service's answers
// interleave; and it ends at its time limit at the latest.
//
// It sits between the workflow and the caller's delegate: every call is
// passed on, and the run notes what it needs (the sign-in answer, an open
// under way, the last alert).
class SubmissionRun final : public WorkflowDelegate {
public:
    // How a run ended; the values are the command line's exit codes.
    enum class End : int {
        Done = 0, // processing accepted (waiting: the result downloaded)
        NotSignedIn = 3,
        Unreachable = 4, // the service cannot be reached or refused the creation
        Interrupted = 5, // the upload stopped: run again to resume
        Refused = 6, // processing refused or failed, or another project is busy
        FetchFailed = 7, // the result could not be fetched: run again
        TimedOut = 8, // the time limit came first
    };
    struct Outcome {
        End end = End::Done;
        std::string status; // the project's status at the end
        std::string message; // why, in words (empty when done)
    };
    struct Options {
        bool wait = false; // on to "downloaded" rather than ending at "processing"
        std::chrono::milliseconds timeLimit{std::chrono::minutes(30)};
        std::chrono::milliseconds step{100};
        // While processing, the scene's state is asked for this often besides
        // the progress poll (which reads only the progress, so a failed scene
        // is learnt by asking).
        std::chrono::milliseconds askEvery{std::chrono::seconds(10)};
    };

    SubmissionRun(platform::RunLoop& loop, storage::CoreObj& registry, std::string project, Options options,
                  WorkflowDelegate& inner);
    ~SubmissionRun() override;
    SubmissionRun(const SubmissionRun&) = delete;
    SubmissionRun& operator=(const SubmissionRun&) = delete;

    // Starts stepping on the loop; `ended` is called once, on the loop.
    void start(ProjectWorkflow& workflow, std::function<void(const Outcome&)> ended);
    bool finished() const { return m_outcome.has_value(); }
    const std::optional<Outcome>& outcome() const { return m_outcome; }

    // --- WorkflowDelegate, passed on to the inner delegate ---
    void workflowVerifyUser(ProjectWorkflow& sender, std::function<void(bool signedIn)> answer) override;
    void workflowOpenSignIn(ProjectWorkflow& sender) override;
    void workflowStatusChanged(ProjectWorkflow& sender, int index, const std::string& status,
                               const std::string& progressText) override;
    void workflowUploadProgress(ProjectWorkflow& sender, int index, float fraction) override;
    void workflowProcessingProgress(ProjectWorkflow& sender, int index, const std::string& label) override;
    void workflowProjectListChanged(ProjectWorkflow& sender) override;
    void workflowBigButtonChanged(ProjectWorkflow& sender, int state) override;
    void workflowShowLoading(ProjectWorkflow& sender) override;
    void workflowHideLoading(ProjectWorkflow& sender) override;
    void workflowOpenProject(ProjectWorkflow& sender, int index) override;
    void workflowReturnToBrowser(ProjectWorkflow& sender) override;
    bool workflowCapturesTabActive(ProjectWorkflow& sender) override;
    void workflowAlert(ProjectWorkflow& sender, const platform::Alert& alert, platform::Alerts::Answer onAnswer) override;
    void workflowNotice(ProjectWorkflow& sender, const std::string& text) override;
    void workflowIdleTimerDisabled(ProjectWorkflow& sender, bool disabled) override;
    void workflowLaunched(ProjectWorkflow& sender) override;
    void workflowExitApplication(ProjectWorkflow& sender) override;

private:
    void step();
    void tap();
    // A tap's effect still under way: the sign-in check, an open, a worker.
    bool busy() const;
    std::string status() const;
    void end(End end, std::string message);
    // The last alert shown since the last tap, or `fallback`.
    std::string said(const std::string& fallback) const;

    platform::RunLoop& m_loop;
    storage::CoreObj& m_registry;
    std::string m_project;
    Options m_options;
    WorkflowDelegate& m_inner;
    ProjectWorkflow* m_workflow = nullptr;
    std::function<void(const Outcome&)> m_ended;
    platform::RunLoop::TimerId m_timer = 0;
    platform::RunLoop::Clock::time_point m_deadline;
    platform::RunLoop::Clock::time_point m_lastTap;
    std::string m_lastTapStatus;

    int m_taps = 0;
    bool m_verifying = false;
    bool m_signInRefused = false;
    bool m_opening = false;
    // The tap's open ended without the result (the fetch failed or the
    // service said it is not ready).
    bool m_openFailed = false;
    bool m_refusedBusy = false;
    std::string m_lastAlert;
    std::optional<Outcome> m_outcome;
};

} // namespace tamblin::cloud
