// Connectivity: jobs that start when the service host answers, and the
// cancellation of uploads when it stops answering.
#include "cloud/MiscUtils.h"
#include "cloud/TamblinAPI.h"
#include "cloud/workflow/ProjectStatus.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/Reachability.h"
#include "storage/CoreObj.h"

namespace tamblin::cloud {

bool ProjectWorkflow::_checkInternetConnection(const std::string& mode)
{
    // Without a reachability source the host counts as reachable.
    bool connected = true;
    if (platform::Reachability* reachability = m_env.reachability) {
        connected = reachability->currentReachabilityStatus();
        // exchange answers the previous flag, so the notifier starts only on the first call
        // however many times this runs.
        if (!m_notifierStarted.exchange(true)) {
            reachability->startNotifier(m_env.mainLoop,
                                        m_bridge.guard<bool>([this](bool reachable) { reachabilityChanged(reachable); }));
        }
    }
    m_hostReach.store(connected);
    if (mode == "START" || mode == "START_WAIT") {
        // The launch is posted through m_bridge rather than run on the calling thread, which for
        // the probe is a worker.
        m_bridge.post([this] { LaunchJobsDependingOnConnection("true"); });
    }
    return connected;
}

void ProjectWorkflow::startConnectivityProbe()
{
    startThread("", nullptr, [this] { _checkInternetConnection("START"); });
}

void ProjectWorkflow::reachabilityChanged(bool connected)
{
    // A lost connection puts uploading projects back to be uploaded and cancels the running
    // project threads.
    m_hostReach.store(connected);
    if (connected) {
        LaunchJobsDependingOnConnection("true");
    } else {
        StopAllActiveThread();
    }
}

void ProjectWorkflow::LaunchJobsDependingOnConnection(const std::string& /*flag*/)
{
    if (m_hostReach.load()) {
        // The shared client is taken only once the host answers, and only when none is set yet.
        if (m_tamblin.load() == nullptr && m_env.sharedApi) {
            m_tamblin.store(&m_env.sharedApi());
        }
        if (TamblinAPI* api = m_tamblin.load()) {
            api->initFromAPI();
        }
        // An answer of -1 is reported as an unreachable server.
        if (IsUpToDate() == -1) {
            alert("Unable to Connect", "The server cannot be reached. Please check your network connection.", "OK");
        }
    } else {
        alert("No WiFi Connection", "You must be connected to a WiFi network for upload/download.", "OK");
    }
    // Launched is set and the delegate told in both branches, reachable or not.
    m_bLaunched = true;
    m_delegate.workflowLaunched(*this);
}

void ProjectWorkflow::CheckProjectsStatus()
{
    const auto& statuses = m_env.registry.projectStatusList();
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        if (status::is(statuses[i], status::kUploading)) {
            // Each uploading project goes back to the to-upload status.
            UpdateStatusTIV(static_cast<int>(i), static_cast<int>(i) + 1, status::kToUpload, "");
        }
    }
}

void ProjectWorkflow::StopAllActiveThread()
{
    CheckProjectsStatus();
    std::lock_guard lock(m_lock);
    for (const ProjectThreadObject& entry : m_threadArray) {
        const auto& thread = entry.thread();
        if (thread && thread->executing.load() && !thread->isCancelled()) {
            thread->cancel();
        }
    }
    // The list is emptied whether or not its threads were cancelled.
    m_threadArray.clear();
}

} // namespace tamblin::cloud
