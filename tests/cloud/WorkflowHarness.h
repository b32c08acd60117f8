#pragma once

#include "StandInServices.h"
#include "cloud/TamblinAPI.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/ManualRunLoop.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "support/TempDir.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tamblin::test {

// Hears everything the workflow tells its browser.
class RecordingWorkflowDelegate : public cloud::WorkflowDelegate {
public:
    struct StatusChange {
        int index;
        std::string status;
    };

    bool signedIn = true;
    std::vector<StatusChange> statuses;
    std::vector<float> uploadProgress;
    std::vector<std::string> processingLabels;
    std::vector<platform::Alert> alerts;
    std::vector<platform::Alerts::Answer> alertAnswers;
    std::vector<int> opened;
    std::vector<std::string> notices;
    int signInScreens = 0;
    int loadingShown = 0;
    int loadingHidden = 0;
    int exits = 0;

    void workflowVerifyUser(cloud::ProjectWorkflow&, std::function<void(bool)> answer) override { answer(signedIn); }
    void workflowOpenSignIn(cloud::ProjectWorkflow&) override { ++signInScreens; }
    void workflowStatusChanged(cloud::ProjectWorkflow&, int index, const std::string& status, const std::string&) override
    {
        statuses.push_back({index, status});
    }
    void workflowUploadProgress(cloud::ProjectWorkflow&, int, float fraction) override { uploadProgress.push_back(fraction); }
    void workflowProcessingProgress(cloud::ProjectWorkflow&, int, const std::string& label) override
    {
        processingLabels.push_back(label);
    }
    void workflowShowLoading(cloud::ProjectWorkflow&) override { ++loadingShown; }
    void workflowHideLoading(cloud::ProjectWorkflow&) override { ++loadingHidden; }
    void workflowOpenProject(cloud::ProjectWorkflow&, int index) override { opened.push_back(index); }
    void workflowAlert(cloud::ProjectWorkflow&, const platform::Alert& alert, platform::Alerts::Answer answer) override
    {
        alerts.push_back(alert);
        alertAnswers.push_back(std::move(answer));
    }
    void workflowNotice(cloud::ProjectWorkflow&, const std::string& text) override { notices.push_back(text); }
    void workflowExitApplication(cloud::ProjectWorkflow&) override { ++exits; }

    std::vector<std::string> alertMessages() const;
};

// JPEG bytes of a small picture; `seed` makes each one different.
std::string jpegPhoto(int seed, int width = 64, int height = 48);

// The stand-in services, a registry on a run loop with virtual time, a
// service client and the workflow between them.
class WorkflowHarness {
public:
    explicit WorkflowHarness(std::chrono::milliseconds stallThreshold = std::chrono::seconds(120));
    ~WorkflowHarness();

    StandInServices standIn;
    TempDir home;
    std::string documents;
    platform::ManualRunLoop loop;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<storage::CoreObj> registry;
    std::unique_ptr<cloud::TamblinAPI> api;
    RecordingWorkflowDelegate delegate;
    std::unique_ptr<cloud::ProjectWorkflow> workflow;

    // A captured project: `photos` JPEGs, one metadata line each, an icon,
    // registered as "to_create" with identifier "-1". Answers its index.
    int capture(const std::string& name, int photos);
    // A captured project submitted and processed: "to_download" (unless a
    // step failed). Answers its index.
    int readyProject(const std::string& name, int photos);
    // Registers a project with the given status and identifier.
    int registerProject(const std::string& name, const std::string& status, const std::string& identifier);
    std::string folder(const std::string& name) const { return documents + "/" + name; }
    std::string status(int index) const { return registry->projectStatusList().at(static_cast<std::size_t>(index)); }
    std::string identifier(int index) const { return registry->projectIDList().at(static_cast<std::size_t>(index)); }
    int photosOnDisk(const std::string& name) const;
    int storedPuts();

    // Runs the loop until no worker is left (real time, up to the limit).
    bool drainWorkers(std::chrono::seconds limit = std::chrono::seconds(60));
    // Advances virtual time in poll steps until the predicate holds; the
    // stand-in's processing ends at once and each poll's workers are waited
    // for.
    bool pollUntil(const std::function<bool()>& done, int steps = 200);
    // Opens the project the way a tap does and lets the open delay pass.
    void tapAndSettle(int index);
    // A fresh workflow over the same registry file, as after a restart.
    void restart();
    // A fresh workflow over the same registry that tells `through` (which
    // passes on to `delegate` or not, as it likes).
    void rebuildWith(cloud::WorkflowDelegate& through);

private:
    void makeWorkflow(cloud::WorkflowDelegate* through = nullptr);
};

} // namespace tamblin::test
