// Scene packages opened from mail: handed to the workflow's import once the
// browser has launched.
#include "app/Tamblin_IPadAppDelegate.h"

#include "browser/MainTamblinView.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"

#include <chrono>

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
    browser::Workflow* workflow = controller->workflow();
    if (!workflow) {
        // Without the workflow nothing can be imported; the file stays in the
        // inbox for a later start.
        platform::log::warning("mail import: no workflow; " + controller->m_sFilePath + " kept in the inbox");
        controller->RemoveLoadingView();
        return;
    }
    // The workflow's road, the one its tests drive: the known-scene check,
    // the new project, the import and the clean-up of a failed one.
    workflow->ReceiveMailedFile(controller->m_sFilePath);
}

void Tamblin_IPadAppDelegate::OpenFromEmail(const std::vector<std::string>& projectAndFile)
{
    if (m_tamblinView && m_tamblinView->workflow()) {
        m_tamblinView->workflow()->OpenFromEmail(projectAndFile);
    }
}

} // namespace tamblin::app
