// Registration, the registry helpers and the life of the workflow's threads.
#include "cloud/workflow/ProjectWorkflow.h"

#include "cloud/TamblinAPI.h"
#include "cloud/package/ScenePackageReader.h"
#include "cloud/workflow/ProjectStatus.h"
#include "platform/AtomicFile.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "storage/CoreObj.h"

#include <algorithm>
#include <fstream>

namespace tamblin::cloud {

ProjectWorkflow::ProjectWorkflow(Environment environment, WorkflowDelegate& delegate)
    : m_env(std::move(environment)), m_delegate(delegate), m_bridge(m_env.mainLoop)
{
}

// Closing the bridge first releases any worker waiting in runAndWait with false and stops queued
// main-thread tasks, so the joins below cannot wait on this thread.
ProjectWorkflow::~ProjectWorkflow()
{
    m_bridge.close();
    stopPolling();
    for (const auto timer : m_timers) {
        m_env.mainLoop.cancel(timer);
    }
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_lock);
        for (Worker& worker : m_workers) {
            if (worker.handle) {
                worker.handle->cancel();
            }
        }
        // The workers are joined after the lock is dropped, because a finishing worker may itself
        // take m_lock, for example in unregisterWorker.
        workers.swap(m_workers);
    }
    for (Worker& worker : workers) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
    // After the threads: the start-up probe may still start the watcher.
    if (m_env.reachability != nullptr) {
        m_env.reachability->stopNotifier();
    }
}

std::string ProjectWorkflow::projectFolder(const std::string& name) const { return platform::paths::join(m_env.documents, name); }

// This is a linear search; with duplicate names the first one wins, and a missing name gives -1.
int ProjectWorkflow::indexOf(const std::string& name) const
{
    const auto& names = m_env.registry.projectList();
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

// An index outside the list gives an empty string instead of failing.
std::string ProjectWorkflow::statusAt(int index) const
{
    const auto& statuses = m_env.registry.projectStatusList();
    return index >= 0 && static_cast<std::size_t>(index) < statuses.size() ? statuses[static_cast<std::size_t>(index)]
                                                                           : std::string();
}

std::string ProjectWorkflow::identifierAt(int index) const
{
    const auto& ids = m_env.registry.projectIDList();
    return index >= 0 && static_cast<std::size_t>(index) < ids.size() ? ids[static_cast<std::size_t>(index)] : std::string();
}

// The tag argument, index + 1, is ignored by UpdateStatusTIV.
void ProjectWorkflow::setStatus(int index, const std::string& status) { UpdateStatusTIV(index, index + 1, status, ""); }

// The failure reason is kept so that stateKept can retry the save later and report why it failed.
bool ProjectWorkflow::save()
{
    std::string error;
    if (m_env.registry.SaveUserData(&error)) {
        m_unsavedReason.clear();
        return true;
    }
    m_unsavedReason = error;
    platform::log::error(error);
    return false;
}

bool ProjectWorkflow::stateKept(std::string* error)
{
    // True when nothing is pending or the retry now succeeds. Otherwise the stored reason goes to
    // platform::fail and its result is returned.
    if (m_unsavedReason.empty() || save()) {
        return true;
    }
    return platform::fail(error, m_unsavedReason);
}

void ProjectWorkflow::UpdateStatusTIV(int index, int /*tag*/, const std::string& status, const std::string& progress)
{
    auto& statuses = m_env.registry.projectStatusList();
    // An out-of-range index is dropped without notifying the delegate.
    if (index < 0 || static_cast<std::size_t>(index) >= statuses.size()) {
        return;
    }
    std::string& held = statuses[static_cast<std::size_t>(index)];
    if (held != status) {
        held = status;
        // Saved before anyone hears of it: a process killed at any moment
        // after a status was reached finds that status again.
        save();
    }
    // The delegate is told even when the status is unchanged, so progress-only updates still reach
    // it.
    m_delegate.workflowStatusChanged(*this, index, status, progress);
}

void ProjectWorkflow::alert(const std::string& title, const std::string& message, const std::string& button,
                            platform::Alerts::Answer onAnswer)
{
    platform::Alert shown;
    shown.title = title;
    shown.message = message;
    shown.buttons = {button};
    m_delegate.workflowAlert(*this, shown, std::move(onAnswer));
}

void ProjectWorkflow::_warnConnectionFailed()
{
    alert("Connection failed", "Connection to server failed, please check your network connection and try again later!", "Ok");
}

bool ProjectWorkflow::CreateLocalPhotoscene(const std::string& name, int fromMail)
{
    m_currentProjectName = name;
    // The three registry lists are kept parallel by pushing one entry onto each. With fromMail 1 a
    // project gets "-2" and "downloaded", otherwise "-1" and "to_create". A name already present
    // adds nothing but still becomes the current project.
    if (indexOf(name) < 0) {
        storage::CoreObj& registry = m_env.registry;
        registry.projectList().push_back(name);
        registry.projectIDList().push_back(fromMail == 1 ? status::kImported : status::kNotCreated);
        registry.projectStatusList().push_back(fromMail == 1 ? status::kDownloaded : status::kToCreate);
        save();
    }
    m_delegate.workflowProjectListChanged(*this);
    return true;
}

std::string ProjectWorkflow::isProcessingProject() const
{
    const auto& names = m_env.registry.projectList();
    const auto& statuses = m_env.registry.projectStatusList();
    // Returns the first busy project's name, or an empty string, and stops at the shorter of the
    // two lists.
    for (std::size_t i = 0; i < names.size() && i < statuses.size(); ++i) {
        if (status::isBusy(statuses[i])) {
            return names[i];
        }
    }
    return {};
}

bool ProjectWorkflow::WritePermanentFileInfo(const std::string& text, const std::string& folder, const std::string& filename)
{
    // Written whole or not at all: a file holding half a state is worse than
    // the old one.
    return platform::atomic_file::write(platform::paths::join(folder, filename), text, 0644);
}

void ProjectWorkflow::WriteUploadState(const std::string& text, const std::string& folder)
{
    WritePermanentFileInfo(text, folder, "uploadstate");
}

std::size_t ProjectWorkflow::registeredWorkers() const
{
    std::lock_guard lock(m_lock);
    return m_threadArray.size();
}

std::size_t ProjectWorkflow::runningWorkers() const
{
    std::lock_guard lock(m_lock);
    return static_cast<std::size_t>(
        std::count_if(m_workers.begin(), m_workers.end(), [](const Worker& worker) { return !worker.finished->load(); }));
}

bool ProjectWorkflow::workerRunsFor(const std::string& identifier) const
{
    // A cancelled worker still finishing its photo counts until it returns,
    // so a quick re-submission never runs two uploads of one scene.
    for (const ProjectThreadObject& entry : m_threadArray) {
        if (entry.projectID() == identifier) {
            return true;
        }
    }
    // Only workers that have a handle count, so imports started with no handle and an empty
    // identifier never match.
    return std::any_of(m_workers.begin(), m_workers.end(), [&](const Worker& worker) {
        return worker.handle && worker.projectID == identifier && !worker.finished->load();
    });
}

void ProjectWorkflow::startThread(const std::string& identifier, const std::shared_ptr<UploadThread>& handle,
                                  std::function<void()> body)
{
    // Reaping first keeps finished threads from piling up in m_workers.
    reapFinishedWorkers();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(m_lock);
    Worker& worker = m_workers.emplace_back();
    worker.handle = handle;
    worker.projectID = identifier;
    worker.finished = finished;
    // The finished flag is shared with the Worker so that the reaper can tell a thread is done
    // without joining it. executing is cleared before finished is set, so a finished worker's
    // handle never still reads as executing.
    worker.thread = std::thread([body = std::move(body), finished, handle] {
        body();
        if (handle) {
            handle->executing.store(false);
        }
        finished->store(true);
    });
}

void ProjectWorkflow::reapFinishedWorkers()
{
    std::list<Worker> done;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->finished->load()) {
                // The finished entries are spliced out under the lock and joined outside it. Since
                // finished is set as the thread's last step, each join returns promptly.
                done.splice(done.end(), m_workers, it++);
            } else {
                ++it;
            }
        }
    }
    for (Worker& worker : done) {
        worker.thread.join();
    }
}

void ProjectWorkflow::unregisterWorker(const std::shared_ptr<UploadThread>& self)
{
    std::lock_guard lock(m_lock);
    // Matches by pointer identity and removes every entry that holds this handle.
    std::erase_if(m_threadArray, [&](const ProjectThreadObject& entry) { return entry.thread() == self; });
}

ScenePackageReader ProjectWorkflow::packageReader()
{
    // m_tamblin must already hold a client, since the pointer is dereferenced as it is.
    return ScenePackageReader({*m_tamblin.load(), m_env.registry, m_env.documents, m_env.storeHost, m_env.tablet});
}

} // namespace tamblin::cloud
