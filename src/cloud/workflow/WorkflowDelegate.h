#pragma once

#include "platform/Alerts.h"

#include <functional>
#include <string>

namespace tamblin::cloud {

class ProjectWorkflow;

// What the workflow needs of the screen that owns it (the project browser):
// thumbnails to refresh, screens to open, the gallery session to ask about.
// Every call comes on the main thread. Optional calls have empty bodies.
class WorkflowDelegate {
public:
    virtual ~WorkflowDelegate() = default;

    // Sign-in gate: asks the gallery client for the signed-in user and calls
    // answer(signedIn) on the main thread once it knows.
    virtual void workflowVerifyUser(ProjectWorkflow& sender, std::function<void(bool signedIn)> answer) = 0;
    // The gallery's sign-in screen, after "You must Sign In to submit capture".
    virtual void workflowOpenSignIn(ProjectWorkflow& /*sender*/) { }

    // The thumbnail of the project at index shows this status; progressText
    // is "" or the processing label ("%d%%").
    virtual void workflowStatusChanged(ProjectWorkflow& /*sender*/, int /*index*/, const std::string& /*status*/,
                                       const std::string& /*progressText*/)
    {
    }
    // Upload progress bar of the project at index, 0 to 1.
    virtual void workflowUploadProgress(ProjectWorkflow& /*sender*/, int /*index*/, float /*fraction*/) { }
    // The processing label ("%d%%") of the project at index.
    virtual void workflowProcessingProgress(ProjectWorkflow& /*sender*/, int /*index*/, const std::string& /*label*/) { }
    // The registry's lists changed: rebuild the browser's list.
    virtual void workflowProjectListChanged(ProjectWorkflow& /*sender*/) { }
    // The big capture button's state (2 once a project is processing).
    virtual void workflowBigButtonChanged(ProjectWorkflow& /*sender*/, int /*state*/) { }

    virtual void workflowShowLoading(ProjectWorkflow& /*sender*/) { }
    virtual void workflowHideLoading(ProjectWorkflow& /*sender*/) { }
    // Open the viewer on the project at index.
    virtual void workflowOpenProject(ProjectWorkflow& /*sender*/, int /*index*/) { }
    // Back to the browser after a failed import.
    virtual void workflowReturnToBrowser(ProjectWorkflow& /*sender*/) { }
    // Whether the captures tab is the one shown (push refreshes its thumbnails).
    virtual bool workflowCapturesTabActive(ProjectWorkflow& /*sender*/) { return true; }

    // A modal alert; by default the process's alert service shows it.
    virtual void workflowAlert(ProjectWorkflow& /*sender*/, const platform::Alert& alert, platform::Alerts::Answer onAnswer)
    {
        if (platform::Alerts* alerts = platform::Alerts::shared()) {
            alerts->show(alert, std::move(onAnswer));
        }
    }
    // A notice without buttons ("File added to Captures Tab").
    virtual void workflowNotice(ProjectWorkflow& /*sender*/, const std::string& /*text*/) { }
    // Keep the device awake while an upload runs.
    virtual void workflowIdleTimerDisabled(ProjectWorkflow& /*sender*/, bool /*disabled*/) { }
    // The connectivity job has run (imports of mailed files wait for it).
    virtual void workflowLaunched(ProjectWorkflow& /*sender*/) { }
    // The service asked the application to stop.
    virtual void workflowExitApplication(ProjectWorkflow& /*sender*/) { }
};

} // namespace tamblin::cloud
