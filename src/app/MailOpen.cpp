// Scene packages opened from mail: moved out of the inbox into a new
// project, then imported once the browser has launched.
#include "app/Tamblin_IPadAppDelegate.h"

#include "browser/MainTamblinView.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/RunLoop.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace tamblin::app {

namespace {

constexpr std::chrono::milliseconds kRetryDelay{2000};

// The file name part of a URL or path.
std::string lastPathComponent(const std::string& url)
{
    std::string path = url;
    if (path.rfind("file://", 0) == 0) {
        path = path.substr(7);
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name is joined to folders below: it must stay one plain file name.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

bool Tamblin_IPadAppDelegate::applicationOpenURL(const std::string& url)
{
    if (!m_bAlreadyLoaded) {
        finishLaunchingApplication();
    }
    const std::string fileName = lastPathComponent(url);
    if (!isPlainFileName(fileName)) {
        platform::log::warning("ignored an opened file without a usable name: " + url);
        return false;
    }
    m_tamblinView->m_sFilePath = fileName;
    m_tamblinView->GoToLoadingView();
    browser::MainTamblinView* controller = m_tamblinView.get();
    m_services.runLoop->schedule(std::chrono::milliseconds(0), false, [this, controller] { myOpenURL(controller); });
    return true;
}

void Tamblin_IPadAppDelegate::myOpenURL(browser::MainTamblinView* controller)
{
    if (!controller->m_bLaunched) {
        m_services.runLoop->schedule(kRetryDelay, false, [this, controller] { myOpenURL(controller); });
        return;
    }
    storage::FileUtil files;
    const std::string documents = platform::paths::documents();
    const std::string projectName = files.CreateNameForProject();
    const std::string folder = platform::paths::join(documents, projectName);
    files.CreateFolder(folder);
    const std::string fileName = controller->m_sFilePath;
    const std::string inboxFile = documents + "/Inbox/" + fileName;
    std::error_code error;
    std::filesystem::rename(inboxFile, platform::paths::join(folder, fileName), error);
    if (error) {
        platform::log::info("mail import: cannot move " + inboxFile + ": " + error.message());
        controller->RemoveLoadingView();
        return;
    }
    browser::Workflow* workflow = controller->workflow();
    if (!workflow) {
        // Without the workflow the package cannot be read; the file stays in
        // its new folder for a later start.
        platform::log::warning("mail import: no package reader; " + fileName + " kept in " + folder);
        controller->RemoveLoadingView();
        return;
    }
    const std::string xml = workflow->allocExtractXMLFrom3DP(folder, fileName);
    const std::string projectID = workflow->allocExtractProjectIDFromXML(xml);
    storage::CoreObj& store = *m_coreObj;
    const auto& ids = store.projectIDList();
    const auto found = projectID.empty() ? ids.end() : std::find(ids.begin(), ids.end(), projectID);
    if (found != ids.end()) {
        const auto index = static_cast<std::size_t>(found - ids.begin());
        workflow->OpenFromEmail2({std::to_string(index), store.projectList().at(index)});
        return;
    }
    workflow->CreateLocalPhotoscene(projectName, true);
    store.AddProjectFromOutside(projectName);
    std::thread([this, projectName, fileName] { OpenFromEmail({projectName, fileName}); }).detach();
}

void Tamblin_IPadAppDelegate::OpenFromEmail(const std::vector<std::string>& projectAndFile)
{
    if (m_tamblinView && m_tamblinView->workflow()) {
        m_tamblinView->workflow()->OpenFromEmail(projectAndFile);
    }
}

} // namespace tamblin::app
