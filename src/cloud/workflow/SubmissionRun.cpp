/*
 * Drives one project's submission from a repeating timer on the loop. `start` sets a deadline and
 * schedules `step`; each step reads the project's current status from the registry and then waits,
 * taps the thumbnail through the workflow, or ends with an outcome. As the workflow's delegate,
 * the run passes every call on to the inner delegate and records the sign-in answer, whether a
 * loading screen is up, and the last alert's text; `step` uses these to decide and to word the
 * outcome. `end` cancels the timer and reports once, and the destructor cancels a timer that is
 * still pending.
 */
#include "cloud/workflow/SubmissionRun.h"

#include "cloud/workflow/ActivationRule.h"
#include "cloud/workflow/ProjectStatus.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "storage/CoreObj.h"

#include <chrono>

namespace tamblin::cloud {

SubmissionRun::SubmissionRun(platform::RunLoop& loop, storage::CoreObj& registry, std::string project, Options options,
                             WorkflowDelegate& inner)
    : m_loop(loop), m_registry(registry), m_project(std::move(project)), m_options(options), m_inner(inner)
{
}

SubmissionRun::~SubmissionRun()
{
    if (m_timer != 0) {
        m_loop.cancel(m_timer);
    }
}

// Must come before any step, since m_workflow stays null until now. The time limit counts from
// this call.
void SubmissionRun::start(ProjectWorkflow& workflow, std::function<void(const Outcome&)> ended)
{
    m_workflow = &workflow;
    m_ended = std::move(ended);
    m_deadline = m_loop.now() + m_options.timeLimit;
    m_timer = m_loop.schedule(m_options.step, true, [this] { step(); });
}

// Empty when the project is not registered.
std::string SubmissionRun::status() const
{
    const int index = m_workflow->indexOf(m_project);
    return index < 0 ? std::string() : m_registry.projectStatusList()[static_cast<std::size_t>(index)];
}

// Any running worker of the workflow counts, not only this project's. An open counts from
// show-loading until hide-loading or open-project.
bool SubmissionRun::busy() const { return m_verifying || m_opening || m_workflow->runningWorkers() > 0; }

std::string SubmissionRun::said(const std::string& fallback) const { return m_lastAlert.empty() ? fallback : m_lastAlert; }

// Before tapping, it notes whether activation would refuse because another project is busy. It
// also clears the last alert and the open failure, so said() and the fetch check reflect only this
// tap, and it records the status and time that askAgain compares against.
void SubmissionRun::tap()
{
    const int index = m_workflow->indexOf(m_project);
    m_refusedBusy = activationFor(status(), m_workflow->isProcessingProject(), m_project) == Activation::RefuseBusy;
    m_lastAlert.clear();
    m_openFailed = false;
    m_lastTapStatus = status();
    m_lastTap = m_loop.now();
    ++m_taps;
    m_workflow->thumbImageViewWasTapped(index);
}

// The deadline is checked before launch and busy, so a worker that never returns cannot hold the
// run past its limit.
void SubmissionRun::step()
{
    if (finished()) {
        return;
    }
    using namespace status;
    if (m_loop.now() >= m_deadline) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_options.timeLimit).count();
        end(End::TimedOut,
            "gave up after " + std::to_string(seconds) + " s with the project still \"" + status()
                + "\"; submitting it again carries on from there");
        return;
    }
    if (!m_workflow->launched() || busy()) {
        return;
    }
    if (m_workflow->indexOf(m_project) < 0) {
        end(End::Refused, "the project is no longer registered");
        return;
    }
    if (m_workflow->tamblin() == nullptr) {
        end(End::Unreachable, said("the photo-scene service cannot be reached"));
        return;
    }
    // Only the first tap takes the claim, which ends the run as refused if another program holds
    // the project.
    if (m_taps == 0) {
        if (!m_workflow->claimProject(m_project)) {
            end(End::Refused, "another Tamblin program is working on this project; let it finish first");
            return;
        }
        tap();
        return;
    }
    if (m_signInRefused) {
        end(End::NotSignedIn, "You must Sign In to submit capture");
        return;
    }
    if (m_refusedBusy) {
        end(End::Refused, said("another project is being processed"));
        return;
    }
    const std::string now = status();
    const bool statusMoved = !is(now, m_lastTapStatus);
    // Taps again when the status has moved or askEvery has passed. For example, with the default
    // 10 s and a tap at 0 s, processing seen at 3 s waits, and processing seen at 10 s taps again.
    const bool askAgain = statusMoved || m_loop.now() - m_lastTap >= m_options.askEvery;
    if (is(now, kDownloaded)) {
        end(End::Done, "");
    } else if (is(now, kProcessing) || is(now, kProcessingCannotConnect)) {
        // Without `wait`, processing is already a success; processing-cannot-connect is always
        // asked about again.
        if (!m_options.wait && is(now, kProcessing)) {
            end(End::Done, "");
        } else if (askAgain) {
            tap();
        }
    } else if (is(now, kToDownload) || is(now, kDownloading)) {
        // Ends as a failed fetch only when this tap's open ended with hide-loading and the status
        // has not moved since.
        if (m_openFailed && !statusMoved) {
            end(End::FetchFailed, said("the result could not be fetched"));
        } else if (askAgain) {
            tap();
        }
    } else if (is(now, kError)) {
        end(End::Refused, said("the service could not process the scene (status \"error\")"));
    } else if (is(now, kToCreate) || is(now, kCannotConnect)) {
        end(End::Unreachable, said("the photo-scene service cannot be reached"));
    } else if (is(now, kUploaded)) {
        end(End::Refused, said("the service refused the processing request"));
    } else {
        // "to_upload", or "created"/"uploading" with no worker left.
        end(End::Interrupted, said("the upload stopped before every photo was in"));
    }
}

// Setting the outcome makes finished() true, so any step still queued returns at once and `ended`
// is reached only once.
void SubmissionRun::end(End how, std::string message)
{
    if (m_timer != 0) {
        m_loop.cancel(m_timer);
        m_timer = 0;
    }
    m_outcome = Outcome{how, status(), std::move(message)};
    if (m_ended) {
        m_ended(*m_outcome);
    }
}

// The answer is wrapped so the run is busy until it comes, and a refusal is remembered for the
// next step.
void SubmissionRun::workflowVerifyUser(ProjectWorkflow& sender, std::function<void(bool)> answer)
{
    m_verifying = true;
    m_inner.workflowVerifyUser(sender, [this, answer = std::move(answer)](bool signedIn) {
        m_verifying = false;
        m_signInRefused = !signedIn;
        answer(signedIn);
    });
}

void SubmissionRun::workflowOpenSignIn(ProjectWorkflow& sender) { m_inner.workflowOpenSignIn(sender); }

void SubmissionRun::workflowStatusChanged(ProjectWorkflow& sender, int index, const std::string& status,
                                          const std::string& progressText)
{
    m_inner.workflowStatusChanged(sender, index, status, progressText);
}

void SubmissionRun::workflowUploadProgress(ProjectWorkflow& sender, int index, float fraction)
{
    m_inner.workflowUploadProgress(sender, index, fraction);
}

void SubmissionRun::workflowProcessingProgress(ProjectWorkflow& sender, int index, const std::string& label)
{
    m_inner.workflowProcessingProgress(sender, index, label);
}

void SubmissionRun::workflowProjectListChanged(ProjectWorkflow& sender) { m_inner.workflowProjectListChanged(sender); }

void SubmissionRun::workflowBigButtonChanged(ProjectWorkflow& sender, int state)
{
    m_inner.workflowBigButtonChanged(sender, state);
}

void SubmissionRun::workflowShowLoading(ProjectWorkflow& sender)
{
    m_opening = true;
    m_inner.workflowShowLoading(sender);
}

void SubmissionRun::workflowHideLoading(ProjectWorkflow& sender)
{
    m_opening = false;
    // Hide-loading ends an open without the project; only workflowOpenProject ends one without
    // marking it failed.
    m_openFailed = true;
    m_inner.workflowHideLoading(sender);
}

void SubmissionRun::workflowOpenProject(ProjectWorkflow& sender, int index)
{
    m_opening = false;
    m_inner.workflowOpenProject(sender, index);
}

void SubmissionRun::workflowReturnToBrowser(ProjectWorkflow& sender) { m_inner.workflowReturnToBrowser(sender); }

bool SubmissionRun::workflowCapturesTabActive(ProjectWorkflow& sender) { return m_inner.workflowCapturesTabActive(sender); }

// Recorded for said(), which words the outcome with the service's own message.
void SubmissionRun::workflowAlert(ProjectWorkflow& sender, const platform::Alert& alert, platform::Alerts::Answer onAnswer)
{
    m_lastAlert = alert.message;
    m_inner.workflowAlert(sender, alert, std::move(onAnswer));
}

void SubmissionRun::workflowNotice(ProjectWorkflow& sender, const std::string& text) { m_inner.workflowNotice(sender, text); }

void SubmissionRun::workflowIdleTimerDisabled(ProjectWorkflow& sender, bool disabled)
{
    m_inner.workflowIdleTimerDisabled(sender, disabled);
}

void SubmissionRun::workflowLaunched(ProjectWorkflow& sender) { m_inner.workflowLaunched(sender); }

void SubmissionRun::workflowExitApplication(ProjectWorkflow& sender) { m_inner.workflowExitApplication(sender); }

} // namespace tamblin::cloud
