// Scene packages that arrive from outside: opened from mail, or downloaded
// from the gallery.
#include "cloud/TamblinAPI.h"
#include "cloud/package/ScenePackageReader.h"
#include "cloud/workflow/ProjectStatus.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"

#include <algorithm>
#include <filesystem>

namespace tamblin::cloud {

namespace fs = std::filesystem;

namespace {

// A mailed file's name comes from outside: one plain name, nothing that
// climbs out of the inbox.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

} // namespace

TamblinAPI& ProjectWorkflow::apiForPackages()
{
    if (m_tamblin.load() == nullptr && m_env.sharedApi) {
        m_tamblin.store(&m_env.sharedApi());
    }
    return *m_tamblin.load();
}

std::string ProjectWorkflow::newImportFolder()
{
    // One folder per import, even for two in the same second (names are by
    // the second): the time's name, then "_2", "_3"... Made here and now, so
    // another process importing at the same moment gets another one.
    const std::string base = storage::FileUtil().CreateNameForProject();
    for (int n = 1; n <= 100; ++n) {
        const std::string name = n == 1 ? base : base + "_" + std::to_string(n);
        std::error_code error;
        if (indexOf(name) < 0 && fs::create_directory(projectFolder(name), error)) {
            return name;
        }
    }
    return {};
}

void ProjectWorkflow::ReceiveMailedFile(const std::string& fileName)
{
    if (!m_bLaunched) {
        m_timers.push_back(m_env.mainLoop.schedule(m_env.launchRetry, false, [this, fileName] { ReceiveMailedFile(fileName); }));
        return;
    }
    const std::string inboxFile = platform::paths::join(m_env.documents + "/Inbox", fileName);
    std::error_code error;
    if (!isPlainFileName(fileName) || !fs::is_regular_file(inboxFile, error)) {
        platform::log::warning("mailed file refused: " + fileName + " is no file of the inbox");
        m_delegate.workflowHideLoading(*this);
        return;
    }
    const std::string name = newImportFolder();
    if (name.empty()) {
        platform::log::error("mail import: no project folder could be made for " + fileName);
        m_delegate.workflowHideLoading(*this);
        return;
    }
    const std::string folder = projectFolder(name);
    fs::rename(inboxFile, platform::paths::join(folder, fileName), error);
    if (error) {
        platform::log::error("mail import: cannot move " + fileName + " out of the inbox: " + error.message());
        storage::FileUtil().RemoveFile(folder);
        m_delegate.workflowHideLoading(*this);
        return;
    }
    // Reading the package asks nothing of the service: a scene the registry
    // knows opens even with no service at all.
    ScenePackageReader reader({apiForPackages(), m_env.registry, m_env.documents, m_env.storeHost, m_env.tablet});
    const auto document = reader.allocExtractXMLFrom3DP(folder, fileName);
    const std::string identifier = document ? ScenePackageReader::allocExtractProjectIDFromXML(*document) : std::string();
    const auto& ids = m_env.registry.projectIDList();
    const auto known = identifier.empty() ? ids.end() : std::find(ids.begin(), ids.end(), identifier);
    if (known != ids.end()) {
        const auto index = static_cast<std::size_t>(known - ids.begin());
        // The copy adds nothing to the project it names.
        storage::FileUtil().RemoveFile(folder);
        OpenFromEmail2(std::to_string(index), m_env.registry.projectList()[index]);
        return;
    }
    CreateLocalPhotoscene(name, 1);
    m_env.registry.AddProjectFromOutside(name);
    save();
    startThread("", nullptr, [this, name, fileName] { OpenFromEmail(name, fileName); });
}

bool ProjectWorkflow::OpenFromEmail(const std::string& name, const std::string& fileName)
{
    int index = -1;
    m_bridge.runAndWait([&] { index = indexOf(name); });
    bool tooBig = false;
    // Before the service host has been reached there is no client to fetch
    // the package's mesh with; the import then fails like a network issue.
    TamblinAPI* api = m_tamblin.load();
    if (api != nullptr
        && ScenePackageReader({*api, m_env.registry, m_env.documents, m_env.storeHost, m_env.tablet})
               .Read3dpGetObj(name, fileName, &tooBig, false)) {
        m_bridge.runAndWait([&] { OpenFromEmail2(std::to_string(indexOf(name)), name); });
        return true;
    }
    m_bridge.runAndWait([&] {
        // A failed import leaves nothing behind: neither a project that
        // cannot be opened nor the copy of what was mailed.
        removeProject(name);
        alert("Receiving file",
              tooBig ? "This mesh contains too many polygons to display properly. Use the Korvex desktop application (or any "
                       "other application that generates 3DP files) to render the mesh at a lower quality setting, then resend."
                     : "Network issue. Please try again later...",
              "OK");
        m_delegate.workflowReturnToBrowser(*this);
    });
    return true;
}

bool ProjectWorkflow::OpenFromEmail2(const std::string& indexText, const std::string& projectName)
{
    // A copy: callers may hand in an entry of the list that is moved below.
    const std::string name = projectName; // NOLINT(performance-unnecessary-copy-initialization)
    const int index = std::atoi(indexText.c_str());
    if (index < 0 || static_cast<std::size_t>(index) >= m_env.registry.projectList().size()
        || m_env.registry.projectList()[static_cast<std::size_t>(index)] != name) {
        return true;
    }
    m_env.registry.MoveObjectAtIndexToEndOfList(static_cast<std::size_t>(index));
    m_delegate.workflowProjectListChanged(*this);
    m_env.registry.setFirstLaunch(false);
    m_delegate.workflowOpenProject(*this, indexOf(name));
    return true;
}

void ProjectWorkflow::marketplaceDidDownloadFile(const std::string& bytes)
{
    const std::string name = newImportFolder();
    const std::string folder = projectFolder(name);
    if (name.empty() || !platform::atomic_file::write(platform::paths::join(folder, "scene.3dp"), bytes, 0644)) {
        if (!name.empty()) {
            storage::FileUtil().RemoveFile(folder);
        }
        _warnConnectionFailed();
        return;
    }
    CreateLocalPhotoscene(name, 1);
    bool tooBig = false;
    ScenePackageReader reader({apiForPackages(), m_env.registry, m_env.documents, m_env.storeHost, m_env.tablet});
    if (reader.Read3dpGetObj(name, "scene.3dp", &tooBig, false)) {
        m_delegate.workflowProjectListChanged(*this);
        m_delegate.workflowNotice(*this, "File added to Captures Tab");
        return;
    }
    removeProject(name);
    _warnConnectionFailed();
}

void ProjectWorkflow::removeProject(const std::string& name)
{
    const int index = indexOf(name);
    if (index >= 0) {
        storage::CoreObj& registry = m_env.registry;
        const auto at = static_cast<std::ptrdiff_t>(index);
        registry.projectList().erase(registry.projectList().begin() + at);
        registry.projectIDList().erase(registry.projectIDList().begin() + at);
        registry.projectStatusList().erase(registry.projectStatusList().begin() + at);
        registry.RemoveOutsideProjectFromList(name);
        save();
        m_delegate.workflowProjectListChanged(*this);
    }
    storage::FileUtil().RemoveFile(projectFolder(name));
}

} // namespace tamblin::cloud
