#pragma once

#include "cloud/ObjectStoreUpload.h"
#include "cloud/workflow/ActivationRule.h"
#include "cloud/workflow/MainThreadBridge.h"
#include "cloud/workflow/ProjectLocks.h"
#include "cloud/workflow/ProjectThreadObject.h"
#include "cloud/workflow/WorkflowDelegate.h"
#include "platform/RunLoop.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tamblin::platform {
class Reachability;
}
namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::cloud {

class TamblinAPI;
class ScenePackageReader;

// Takes a project from its registration to a result the viewer can open:
// creation of the photo-scene, the upload workers, the processing request,
// the progress poll, activation by status, the result fetch, the service gate
// and version check, connectivity, and the imports of mailed and gallery
// packages. The browser owns it and hears from it through its delegate.
//
// Threads: everything runs on the main loop's thread except the upload
// workers and the mail import's reading, which hand every registry change,
// progress report and alert to the main thread and wait.
class ProjectWorkflow {
public:
    struct Environment {
        Environment(platform::RunLoop& loop, storage::CoreObj& projects) : mainLoop(loop), registry(projects) { }

        platform::RunLoop& mainLoop;
        storage::CoreObj& registry;
        std::string documents; // folder holding the project folders
        std::string storeHost; // host[:port] result files are read from
        bool tablet = true;
        std::string deviceID; // the device's unique identifier
        std::string bundleVersion = "1.0.0";
        std::string developerEmail = "captures@tamblin.invalid";
        // The service client, taken by the connectivity job once the host
        // answers (creating it fetches the store credentials).
        std::function<TamblinAPI&()> sharedApi;
        // Where photos go, for the store credentials the service handed out.
        std::function<ObjectStoreTarget(const std::string& bucket, const std::string& keyId, const std::string& secret)>
            storeTarget = ObjectStoreTarget::fromSettings;
        // Null: always connected.
        platform::Reachability* reachability = nullptr;
        std::chrono::milliseconds pollInterval{5000};
        std::chrono::milliseconds openDelay{100};
        std::chrono::milliseconds launchRetry{2000};
    };

    ProjectWorkflow(Environment environment, WorkflowDelegate& delegate);
    // Cancels the workers and waits for them; their pending hand-overs are
    // dropped.
    ~ProjectWorkflow();
    ProjectWorkflow(const ProjectWorkflow&) = delete;
    ProjectWorkflow& operator=(const ProjectWorkflow&) = delete;

    // --- Registration and submission ---
    bool CreateLocalPhotoscene(const std::string& name, int fromMail);
    void SubmitPhotoScene(const std::string& name);
    // The gallery client's answer to the sign-in check of SubmitPhotoScene.
    void marketplaceDidFinishRequest(bool signedIn);
    bool Submit(const std::string& name);
    // Takes the project for this workflow, across processes (see
    // ProjectLocks); false while another program works on it.
    bool claimProject(const std::string& name);
    void _finishUploading(const std::string& name);
    std::string isProcessingProject() const;
    void UpdateStatusTIV(int index, int tag, const std::string& status, const std::string& progress);
    void SetUploadingProgress(const std::string& name, const std::string& progressText);
    static bool WritePermanentFileInfo(const std::string& text, const std::string& folder, const std::string& filename);
    static void WriteUploadState(const std::string& text, const std::string& folder);
    void _warnConnectionFailed();

    // --- Follow-up and activation ---
    void thumbImageViewWasTapped(int index);
    void LoadAndOpen(int index);
    void OpenProject(int index);
    bool GetFileResult(int index);
    void checkStatusForProjectWithInfo();
    void UpdateCurrentProjectStatus(int index);
    // A push payload's project and status: "error" or anything else (ready).
    void applyPushNotification(const std::string& projectID, const std::string& status);
    std::string GetPhotosceneLinkForPID(const std::string& sceneId);
    long GetPolygonCount(const std::string& sceneId);

    // --- Service gate and version ---
    bool CanContinue(const std::string& state, bool exitOnStop);
    static bool RetrieveMessageAndFlag(const std::string& response, const std::string& tag, std::string* msgbody, bool* msgstop);
    int IsUpToDate();
    std::string GetBuildNumber() const { return m_env.bundleVersion; }
    static std::string GetAppName() { return "KorvexIpad"; }

    // --- Connectivity ---
    bool _checkInternetConnection(const std::string& mode);
    // The start-up probe: _checkInternetConnection("START") on a thread of
    // its own, so a host that does not answer holds no screen.
    void startConnectivityProbe();
    void reachabilityChanged(bool connected);
    void LaunchJobsDependingOnConnection(const std::string& flag);
    void CheckProjectsStatus();
    void StopAllActiveThread();

    // --- Imports ---
    // A file opened from mail, waiting in the inbox: imported once launched.
    void ReceiveMailedFile(const std::string& fileName);
    bool OpenFromEmail(const std::string& name, const std::string& fileName);
    bool OpenFromEmail2(const std::string& indexText, const std::string& name);
    void marketplaceDidDownloadFile(const std::string& bytes);

    // --- State ---
    bool launched() const { return m_bLaunched; }
    TamblinAPI* tamblin() const { return m_tamblin.load(); }
    // Tests and the command line give the client directly.
    void setTamblin(TamblinAPI* api) { m_tamblin.store(api); }
    float lastprogress() const { return m_lastprogress.load(); }
    const std::string& lastStatusLabelText() const { return m_lastStatusLabelText; }
    bool isPolling() const { return m_timerCheckProcessingPercentage != 0; }
    std::size_t registeredWorkers() const;
    // Workers (upload and import threads) that have not returned yet.
    std::size_t runningWorkers() const;
    std::string projectFolder(const std::string& name) const;
    int indexOf(const std::string& name) const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<UploadThread> handle;
        std::string projectID;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    bool _uploadImages(const std::string& name, const std::string& identifier, const std::shared_ptr<UploadThread>& self);
    // The upload loop proper; false when a photo failed or the worker was
    // cancelled (both already reported).
    bool uploadPhotos(const std::string& name, const std::string& identifier, const std::string& folder, bool fresh,
                      TamblinAPI& api, const ObjectStoreTarget& target, const std::shared_ptr<UploadThread>& self);
    void unregisterWorker(const std::shared_ptr<UploadThread>& self);
    bool workerRunsFor(const std::string& identifier) const;
    void startThread(const std::string& identifier, const std::shared_ptr<UploadThread>& handle, std::function<void()> body);
    void reapFinishedWorkers();
    void submissionFailed(int index);
    // The service no longer knows the project's scene: a new one is created
    // and the photos are sent again (only what the store lacks goes).
    void sceneForgotten(int index);
    void activateWithService(int index);

    // Registry access (main thread).
    std::string statusAt(int index) const;
    std::string identifierAt(int index) const;
    // Every change of a status is saved at once (see UpdateStatusTIV).
    void setStatus(int index, const std::string& status);
    // False (and noted) when the registry could not be written.
    bool save();
    // Whether everything changed so far is on disk, trying once more when
    // an earlier save failed; a step that could not keep its state sends no
    // further request (a scene id lost on a full disk would make a retry
    // create a second scene).
    bool stateKept(std::string* error);
    // stateKept for a submission: says why it stops when it must.
    bool stateStillKept(int index);
    void alert(const std::string& title, const std::string& message, const std::string& button,
               platform::Alerts::Answer onAnswer = {});
    void stopPolling();
    ScenePackageReader packageReader();
    TamblinAPI& apiForPackages();
    void removeProject(const std::string& name);
    // A new, empty project folder for an import; its name, "" when none
    // could be made.
    std::string newImportFolder();

    Environment m_env;
    WorkflowDelegate& m_delegate;
    MainThreadBridge m_bridge;
    ProjectLocks m_locks;
    std::atomic<TamblinAPI*> m_tamblin{nullptr};

    mutable std::mutex m_lock; // guards m_threadArray and m_workers
    std::vector<ProjectThreadObject> m_threadArray;
    std::list<Worker> m_workers;

    std::atomic<float> m_lastprogress{0.0f};
    std::string m_lastStatusLabelText = "0%";
    std::string m_currentPhotosceneID;
    std::string m_currentProjectName;
    bool m_goSubmitAfterVerifyingUser = false;
    // Scenes made again per project in this run: a service that keeps
    // forgetting is not asked for ever.
    std::map<std::string, int> m_recreated;
    // Why the last save failed; empty once a save succeeds.
    std::string m_unsavedReason;
    platform::RunLoop::TimerId m_timerCheckProcessingPercentage = 0;
    std::vector<platform::RunLoop::TimerId> m_timers;
    bool m_bLaunched = false;
    std::atomic<bool> m_hostReach{false};
    std::atomic<bool> m_notifierStarted{false};
};

} // namespace tamblin::cloud
