// From a tap on a captured project to the service's acceptance of the
// processing request.
#include "cloud/MiscUtils.h"
#include "cloud/TamblinAPI.h"
#include "cloud/package/ScenePackageReader.h"
#include "cloud/workflow/ProjectStatus.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/Log.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"

#include <algorithm>
#include <cstdlib>

namespace tamblin::cloud {

namespace {

constexpr const char* kMessageTitle = "Korvex Message";
// Counted per project within this run. Because the counter is incremented before the comparison,
// calls one to three make a new scene and the fourth sets the project to error.
constexpr int kMaxRecreations = 3;
constexpr const char* kClaimedElsewhere = "Another Tamblin program is working on this project; let it finish first.";

} // namespace

// The sign-in answer comes back through marketplaceDidFinishRequest, which acts only while the
// flag is set. A second answer, or one nobody asked for, therefore submits nothing.
void ProjectWorkflow::SubmitPhotoScene(const std::string& name)
{
    m_currentProjectName = name;
    m_goSubmitAfterVerifyingUser = true;
    m_delegate.workflowVerifyUser(*this, [this](bool signedIn) { marketplaceDidFinishRequest(signedIn); });
}

void ProjectWorkflow::marketplaceDidFinishRequest(bool signedIn)
{
    if (!m_goSubmitAfterVerifyingUser) {
        return;
    }
    m_goSubmitAfterVerifyingUser = false;
    if (signedIn) {
        Submit(m_currentProjectName);
        return;
    }
    alert("", "You must Sign In to submit capture", "OK");
    m_delegate.workflowOpenSignIn(*this);
}

// Putting the project back to kToCreate makes the next Submit try to create the scene again.
void ProjectWorkflow::submissionFailed(int index)
{
    setStatus(index, status::kToCreate);
    m_delegate.workflowProjectListChanged(*this);
    alert("Tamblin iPad", "Failed to connect to server, please make sure you are connected to wifi.", "Ok");
}

// Does nothing for an index outside the registry.
void ProjectWorkflow::sceneForgotten(int index)
{
    const std::string name = index >= 0 && static_cast<std::size_t>(index) < m_env.registry.projectList().size()
        ? m_env.registry.projectList()[static_cast<std::size_t>(index)]
        : std::string();
    if (name.empty()) {
        return;
    }
    const std::string lost = identifierAt(index);
    if (++m_recreated[name] > kMaxRecreations) {
        platform::log::error("the service keeps forgetting the scenes of " + name + "; giving up");
        setStatus(index, status::kError);
        alert(kMessageTitle, "The service keeps losing this project's scene; try again later.", "OK");
        return;
    }
    platform::log::warning("the service no longer knows scene " + lost + " of " + name + "; creating it again");
    alert(kMessageTitle,
          "The service no longer knows this project's scene: it is created again and the photos the service lacks are "
          "sent again.",
          "OK");
    // The photos are still here (they go only with the result), and what the
    // store holds it keeps by content: a resumed upload asks before each one.
    WriteUploadState("false", projectFolder(name));
    // With the id reset and the status set to kToCreate, Submit takes its scene-creation branch.
    m_env.registry.projectIDList()[static_cast<std::size_t>(index)] = status::kNotCreated;
    setStatus(index, status::kToCreate);
    Submit(name);
}

// The index + 1 passed to UpdateStatusTIV is the tag that the other status updates also pass.
bool ProjectWorkflow::stateStillKept(int index)
{
    std::string error;
    if (stateKept(&error)) {
        return true;
    }
    // The status stays as it is in memory (a new scene's id included), so a
    // later try that can save goes on with it instead of making another.
    UpdateStatusTIV(index, index + 1, statusAt(index), "");
    alert(kMessageTitle,
          "Tamblin cannot save its projects, so nothing more is sent: " + error + ". Free some space and try again.", "OK");
    return false;
}

// The folder is made before the claim because the lock is taken on the project's folder, which may
// not exist yet.
bool ProjectWorkflow::claimProject(const std::string& name)
{
    storage::FileUtil().CreateDirectory(projectFolder(name));
    return m_locks.claim(projectFolder(name));
}

// The order of steps is claim, saved state, connection, scene creation when needed, then at most
// one upload worker. Returns false only for an unknown project, a refused claim, state that cannot
// be saved, no connection, or a failed creation. It returns true even after submissionFailed when
// the service's id still needs creation.
bool ProjectWorkflow::Submit(const std::string& name)
{
    const int index = indexOf(name);
    if (index < 0) {
        return false;
    }
    // Two programs submitting one project would make two scenes and send
    // every photo twice.
    if (!claimProject(name)) {
        alert("Tamblin iPad", kClaimedElsewhere, "Ok");
        return false;
    }
    std::string projectStatus = statusAt(index);
    std::string identifier = identifierAt(index);
    // Checked before any request, so no scene is created while the registry cannot be saved.
    if (!stateStillKept(index)) {
        return false;
    }
    if (!_checkInternetConnection("ASK")) {
        // The status is left as it was; this only redraws it.
        UpdateStatusTIV(index, index + 1, projectStatus, "");
        return false;
    }
    TamblinAPI* api = m_tamblin.load();
    const std::string deviceToken = m_env.registry.deviceToken();

    if (status::is(projectStatus, status::kToCreate) || status::needsCreation(identifier)) {
        if (api == nullptr || !api->CreatePhotoscene2(name, 4, m_env.developerEmail, m_env.deviceID, deviceToken, "", "obj")) {
            submissionFailed(index);
            return false;
        }
        identifier = api->photoSceneID();
        // An id that still needs creation is not stored; the check below then reports the failure.
        if (!status::needsCreation(identifier)) {
            projectStatus = status::kCreated;
            m_env.registry.projectIDList()[static_cast<std::size_t>(index)] = identifier;
            setStatus(index, projectStatus);
            m_delegate.workflowProjectListChanged(*this);
            storage::FileUtil().CreateDirectory(projectFolder(name));
            // The scene id is also kept in the project's folder, next to the photos.
            storage::FileUtil().AppendText(identifier, projectFolder(name) + "/projectID");
            // Checked again after saving the new id: if it could not be saved, no upload starts,
            // and the id kept in memory is reused by a later try.
            if (!stateStillKept(index)) {
                return false;
            }
        }
    }
    if (status::needsCreation(identifier) || api == nullptr) {
        submissionFailed(index);
        return true;
    }
    api->setPhotoSceneID(identifier);
    storage::FileUtil().CreateDirectory(projectFolder(name));

    std::shared_ptr<UploadThread> handle;
    {
        std::lock_guard lock(m_lock);
        // Takes the larger of the registered entries and the unfinished workers. For example, two
        // entries in m_threadArray give running == 2, so no third upload starts and the project
        // keeps its status.
        const std::size_t running
            = std::max(m_threadArray.size(),
                       static_cast<std::size_t>(std::count_if(m_workers.begin(), m_workers.end(),
                                                              [](const Worker& w) { return w.handle && !w.finished->load(); })));
        // A worker starts only from created, to_upload or uploading, and never a second one for
        // the same scene id.
        if (running < 2 && !workerRunsFor(identifier)
            && MiscUtils::StrInList(projectStatus, {status::kCreated, status::kToUpload, status::kUploading}) == 1) {
            // Registered here rather than by the worker itself: a second tap
            // before the thread starts must already find it.
            handle = std::make_shared<UploadThread>();
            ProjectThreadObject entry;
            entry.setProjectID(identifier);
            entry.setThread(handle);
            m_threadArray.push_back(std::move(entry));
        }
    }
    if (handle) {
        setStatus(index, status::kUploading);
        m_delegate.workflowProjectListChanged(*this);
        startThread(identifier, handle, [this, name, identifier, handle] { _uploadImages(name, identifier, handle); });
        return true;
    }
    // When no worker started and the photos are already up, the processing request is sent
    // directly.
    if (status::is(projectStatus, status::kUploaded)) {
        _finishUploading(name);
    }
    return true;
}

void ProjectWorkflow::SetUploadingProgress(const std::string& name, const std::string& progressText)
{
    if (name.empty()) {
        return;
    }
    // Text that is not a number parses as 0. A value of 1.0 or more counts as finished, so the
    // status is redrawn instead of a progress bar.
    const float fraction = std::strtof(progressText.c_str(), nullptr);
    m_lastprogress.store(fraction);
    const int index = indexOf(name);
    if (index < 0) {
        return;
    }
    if (fraction < 1.0f) {
        m_delegate.workflowUploadProgress(*this, index, fraction);
    } else {
        UpdateStatusTIV(index, index + 1, statusAt(index), "");
    }
}

// The status becomes uploaded before the request, so a refused request leaves it uploaded and a
// later Submit goes straight back here.
void ProjectWorkflow::_finishUploading(const std::string& name)
{
    if (name.empty()) {
        return;
    }
    const int index = indexOf(name);
    if (index < 0) {
        return;
    }
    setStatus(index, status::kUploaded);
    m_delegate.workflowIdleTimerDisabled(*this, false);
    const std::string identifier = identifierAt(index);
    TamblinAPI* api = m_tamblin.load();
    if (api == nullptr || !api->ProcessPhotoscene(identifier)) {
        platform::log::warning("processing request refused for " + identifier + "; the project stays uploaded");
        return;
    }
    // The photos stay until the result is in: a service that loses the scene
    // meanwhile gets them again.
    CanContinue("AFTER_SUBMIT", false);
    setStatus(index, status::kProcessing);
    m_delegate.workflowBigButtonChanged(*this, 2);

    // Only one project is polled at a time: the previous timer is stopped and the current scene
    // and name are replaced. The poll then runs every pollInterval (5000 ms by default).
    stopPolling();
    m_currentPhotosceneID = identifier;
    m_currentProjectName = name;
    m_timerCheckProcessingPercentage
        = m_env.mainLoop.schedule(m_env.pollInterval, true, [this] { checkStatusForProjectWithInfo(); });
}

} // namespace tamblin::cloud
