// After the processing request: the progress poll, activation by status, the
// result fetch and push notifications.
#include "cloud/MiscUtils.h"
#include "cloud/SceneIdentifier.h"
#include "cloud/TamblinAPI.h"
#include "cloud/package/ScenePackageReader.h"
#include "cloud/workflow/ProjectStatus.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

#include <filesystem>

namespace tamblin::cloud {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMessageTitle = "Korvex Message";
constexpr const char* kNetworkIssue = "Network issue. Please try again later...";
constexpr const char* kServerUnreachable = "The server cannot be reached. Please check your network connection.";

// True at the first file ending in .obj or .msh; an unreadable folder gives false.
bool hasLocalResult(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const auto endsWith = [&](const std::string& end) {
            return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
        };
        if (endsWith(".obj") || endsWith(".msh")) {
            return true;
        }
    }
    return false;
}

bool statusIn(const std::string& value, std::initializer_list<std::string_view> words)
{
    // StrInList answering 1 means value is one of words.
    return MiscUtils::StrInList(value, words) == 1;
}

} // namespace

void ProjectWorkflow::stopPolling()
{
    // A timer id of 0 means no poll is scheduled, so stopping twice does nothing.
    if (m_timerCheckProcessingPercentage != 0) {
        m_env.mainLoop.cancel(m_timerCheckProcessingPercentage);
        m_timerCheckProcessingPercentage = 0;
    }
}

void ProjectWorkflow::checkStatusForProjectWithInfo()
{
    TamblinAPI* api = m_tamblin.load();
    const auto path = scenePath(m_currentPhotosceneID, "progress");
    std::string answer;
    // Each poll asks for the scene's progress; any failure, a missing client or path included,
    // stops the poll rather than retrying.
    const int result = api == nullptr || !path ? kServiceFailed : api->SendApiMessage(&answer, true, false, *path);
    if (result != kServiceCompleted) {
        stopPolling();
        return;
    }
    if (TamblinAPI::saysNoSuchScene(answer)) {
        stopPolling();
        // The service no longer knows the scene, so polling ends and the project is handled as
        // forgotten.
        sceneForgotten(indexOf(m_currentProjectName));
        return;
    }
    const std::string progress = MiscUtils::GetXMLToken(answer, "progress").value_or("");
    const int index = indexOf(m_currentProjectName);
    char label[32];
    // atoi reads leading digits, so "42.5" shows "42%" and a missing token "0%"; 32 bytes hold any
    // int with the sign.
    std::snprintf(label, sizeof label, "%d%%", std::atoi(progress.c_str()));
    m_lastStatusLabelText = label;
    m_delegate.workflowProcessingProgress(*this, index, label);
    // Only the exact text "100" ends the poll.
    if (progress != "100") {
        return;
    }
    stopPolling();
    // A push may have come first and the result may even be fetched by now:
    // only a project still processing moves on.
    if (statusIn(statusAt(index), {status::kProcessing, status::kProcessingCannotConnect})) {
        setStatus(index, status::kToDownload);
    }
    // The label is reset for the next project.
    m_lastStatusLabelText = "0%";
}

void ProjectWorkflow::thumbImageViewWasTapped(int index)
{
    const std::string name = index >= 0 && static_cast<std::size_t>(index) < m_env.registry.projectList().size()
        ? m_env.registry.projectList()[static_cast<std::size_t>(index)]
        : std::string();
    // An out-of-range index gives an empty name and the tap does nothing.
    if (name.empty()) {
        return;
    }
    // isProcessingProject is passed as the busy project's name.
    switch (activationFor(statusAt(index), isProcessingProject(), name)) {
    case Activation::Nothing:
        return;
    case Activation::Submit:
        // The tapped project becomes the current one before submission.
        m_currentProjectName = name;
        SubmitPhotoScene(name);
        return;
    case Activation::Open:
        LoadAndOpen(index);
        return;
    case Activation::RefuseBusy:
        alert(kMessageTitle, "Please let the current project finish", "OK");
        return;
    case Activation::AskService:
        activateWithService(index);
        return;
    }
}

void ProjectWorkflow::activateWithService(int index)
{
    const std::string identifier = identifierAt(index);
    // A sample project opens without asking the service.
    if (identifier == status::kSample) {
        LoadAndOpen(index);
        return;
    }
    // Requires a client before asking; with none and an unreachable host, or no shared client, the
    // user is warned instead.
    if (m_tamblin.load() == nullptr) {
        // The client comes with the connectivity job; when the host answers
        // but the job has not run yet, take it now rather than give up on a
        // project that may be fine.
        if (!_checkInternetConnection("ASK") || !m_env.sharedApi) {
            _warnConnectionFailed();
            return;
        }
        m_tamblin.store(&m_env.sharedApi());
    }
    switch (m_tamblin.load()->GetPhotoSceneWithFormat("3dp", identifier, nullptr)) {
    case kSceneProcessing:
        return;
    case kSceneUnknown:
        sceneForgotten(index);
        return;
    case kSceneFailed:
        setStatus(index, status::kError);
        m_delegate.workflowBigButtonChanged(*this, -1);
        return;
    case kSceneUnreachable:
        // Projects past submission become kProcessingCannotConnect, the rest kCannotConnect.
        setStatus(index,
                  statusIn(statusAt(index),
                           {status::kProcessing, status::kToDownload, status::kDownloading, status::kProcessingCannotConnect})
                      ? status::kProcessingCannotConnect
                      : status::kCannotConnect);
        alert(kMessageTitle, kServerUnreachable, "OK");
        return;
    // Any other answer, a ready scene included, opens the project.
    default:
        LoadAndOpen(index);
        return;
    }
}

void ProjectWorkflow::LoadAndOpen(int index)
{
    // The loading view is shown first, then OpenProject runs after openDelay on the main loop; the
    // timer id is kept in m_timers.
    m_delegate.workflowShowLoading(*this);
    const platform::RunLoop::TimerId timer
        = m_env.mainLoop.schedule(m_env.openDelay, false, [this, index] { OpenProject(index); });
    m_timers.push_back(timer);
}

void ProjectWorkflow::OpenProject(int index)
{
    // Success refreshes the list and opens the project; failure only hides the loading view.
    if (GetFileResult(index)) {
        m_delegate.workflowProjectListChanged(*this);
        m_delegate.workflowOpenProject(*this, index);
    } else {
        m_delegate.workflowHideLoading(*this);
    }
}

bool ProjectWorkflow::GetFileResult(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_env.registry.projectList().size()) {
        return false;
    }
    const std::string name = m_env.registry.projectList()[static_cast<std::size_t>(index)];
    const std::string folder = projectFolder(name);
    const std::string identifier = identifierAt(index);
    TamblinAPI* api = m_tamblin.load();
    // A local .obj or .msh counts as the result; the service is still asked, its answer unused.
    if (hasLocalResult(folder)) {
        setStatus(index, status::kDownloaded);
        if (api != nullptr) {
            api->GetPhotoSceneWithFormat("3dp", identifier, nullptr);
        }
        return true;
    }
    if (api == nullptr) {
        return false;
    }
    std::string response;
    switch (api->GetPhotoSceneWithFormat("3dp", identifier, &response)) {
    case kSceneProcessing:
        UpdateStatusTIV(index, index + 1, status::kProcessing, api->currentProgress());
        return false;
    case kSceneFailed:
        setStatus(index, status::kError);
        return false;
    case kSceneUnknown:
        sceneForgotten(index);
        return false;
    case kSceneUnreachable:
        setStatus(index,
                  statusIn(statusAt(index), {status::kProcessing, status::kToDownload, status::kDownloading})
                      ? status::kProcessingCannotConnect
                      : status::kCannotConnect);
        return false;
    // Only a ready scene goes on to the download.
    case kSceneReady:
        break;
    default:
        return false;
    }
    setStatus(index, status::kDownloading);
    const std::string package = platform::paths::join(folder, "scene.3dp");
    const bool fetched = api->WritePhotoSceneData(package, "3dp");
    std::error_code error;
    const auto localSize = fs::file_size(package, error);
    const auto expected = MiscUtils::GetXMLToken(response, "filesize");
    bool read = false;
    // The download counts only when it was fetched, its size can be read, and the size equals the
    // answer's "filesize" as decimal text. Example: 2048 local bytes against "2048" go on; "2048 "
    // or a missing token does not.
    if (fetched && !error && expected && *expected == std::to_string(localSize)) {
        ScenePackageReader reader = packageReader();
        // A package that names another scene is not this project's result.
        const auto document = reader.allocExtractXMLFrom3DP(folder, "scene.3dp");
        const std::string packageId = document ? ScenePackageReader::allocExtractProjectIDFromXML(*document) : std::string();
        // An unreadable package gives an empty identifier, which does not match a non-empty one,
        // so it is not read either.
        if (packageId != identifier) {
            platform::log::warning("result of " + identifier + " names scene " + packageId + "; not read");
        } else {
            bool tooBig = false;
            // tooBig is not looked at: a mesh refused as too big fails the read like any other
            // failure.
            read = reader.Read3dpGetObj(name, "scene.3dp", &tooBig, false).has_value();
        }
    }
    if (read) {
        // The result is in: the photos and the upload's state have served.
        ScenePackageReader::CleanProjectDir("AFTER_SUBMIT", folder);
        setStatus(index, status::kDownloaded);
        return true;
    }
    // Any failure after the downloading status puts the project back to to-download and shows the
    // network message.
    setStatus(index, status::kToDownload);
    alert(kMessageTitle, kNetworkIssue, "OK");
    return false;
}

void ProjectWorkflow::UpdateCurrentProjectStatus(int index)
{
    // This project is always refreshed; the others only while the captures tab is active.
    UpdateStatusTIV(index, index + 1, statusAt(index), "");
    if (!m_delegate.workflowCapturesTabActive(*this)) {
        return;
    }
    const auto& names = m_env.registry.projectList();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int other = static_cast<int>(i);
        const std::string folder = projectFolder(names[i]);
        std::error_code error;
        const bool hasThumbnail = fs::exists(folder + "/icon.jpg", error) || fs::exists(folder + "/icon.png", error);
        // Non-sample projects that have a thumbnail but are still in to-create are refreshed too.
        if (!m_env.registry.ProjectIsSample(names[i]) && hasThumbnail && status::is(statusAt(other), status::kToCreate)) {
            UpdateStatusTIV(other, other + 1, statusAt(other), "");
        }
    }
}

void ProjectWorkflow::applyPushNotification(const std::string& projectID, const std::string& pushStatus)
{
    if (projectID.empty()) {
        return;
    }
    const auto& ids = m_env.registry.projectIDList();
    const auto found = std::find(ids.begin(), ids.end(), projectID);
    // A push naming no registered project is ignored.
    if (found == ids.end()) {
        return;
    }
    const int index = static_cast<int>(found - ids.begin());
    platform::Alert shown;
    // An error push marks the project failed; any other status marks it ready to download.
    if (status::is(pushStatus, status::kError)) {
        UpdateStatusTIV(index, index + 1, status::kError, "");
        shown.title = "Project Failed";
        shown.message = "One of your projects failed to process. This is often due to image quality, please review the image "
                        "guidelines and try again.";
    } else {
        UpdateStatusTIV(index, index + 1, status::kToDownload, "");
        shown.title = "Project Notification";
        shown.message = "One of your projects is finished and can be downloaded.";
    }
    shown.buttons = {"OK"};
    shown.tag = 1;
    m_delegate.workflowAlert(*this, shown, {});
    // Saved before the refresh, so the new status is stored whatever the refresh does.
    save();
    UpdateCurrentProjectStatus(index);
}

std::string ProjectWorkflow::GetPhotosceneLinkForPID(const std::string& sceneId)
{
    TamblinAPI* api = m_tamblin.load();
    // A link is given only for a ready scene; otherwise, or without a client, the answer is empty.
    if (api == nullptr || api->GetPhotoSceneWithFormat("3dp", sceneId, nullptr) != kSceneReady) {
        return {};
    }
    return api->getPhotoSceneLocation();
}

long ProjectWorkflow::GetPolygonCount(const std::string& sceneId)
{
    TamblinAPI* api = m_tamblin.load();
    // Without a client the count is 0.
    return api == nullptr ? 0 : api->GetPolygonCount(sceneId);
}

} // namespace tamblin::cloud
