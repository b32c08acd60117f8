/*
 * Opens and closes the 3D viewer for one project at a time and connects it to the browser
 * controller. open first closes any viewer already shown. It then builds a ViewerGalleryDelegate
 * whose callbacks lead back into the controller, creates the OglViewController for the project's
 * kind, and starts drawing. close stops drawing and schedules the widget's deletion. The viewer is
 * held through a QPointer, so it reads as null once Qt has deleted it.
 */
#include "browser/ViewerScreenAdapter.h"

#include "browser/GalleryScreensAdapter.h"
#include "browser/MainTamblinView.h"
#include "cloud/package/ScenePackageReader.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

namespace tamblin::browser {

namespace {

// Once the viewer has written a project's binary mesh, the text files it was
// built from go (they are read again only when the binary one is missing).
class TextMeshCleaner final : public engine::OglViewDelegate {
public:
    void CleanProjectDir(const std::string& mode, const std::string& projectFolder) override
    {
        cloud::ScenePackageReader::CleanProjectDir(mode, projectFolder);
    }
};

// A single stateless instance serves as the view delegate of every viewer this adapter opens.
TextMeshCleaner g_textMeshCleaner;

} // namespace

std::unique_ptr<ViewerScreen> makeViewerScreen(MainTamblinView& controller)
{
    return std::make_unique<ViewerScreenAdapter>(controller);
}

// Destroying the adapter also stops any open viewer and schedules its deletion.
ViewerScreenAdapter::~ViewerScreenAdapter() { close(); }

engine::OglViewController::ProjectKind ViewerScreenAdapter::kindOf(const storage::CoreObj& registry, const std::string& project)
{
    using Kind = engine::OglViewController::ProjectKind;
    // Samples are checked first, so a sample counts as Sample whatever ProjectIsFromUser says.
    if (registry.ProjectIsSample(project)) {
        return Kind::Sample;
    }
    return registry.ProjectIsFromUser(project) ? Kind::Own : Kind::Imported;
}

QWidget* ViewerScreenAdapter::open(const std::string& projectName, bool firstLaunch, QWidget* parent)
{
    // Only one viewer exists at a time; the previous one stops drawing and is hidden before its
    // replacement is built.
    close();
    // The result is null when the installed gallery screens are not a GalleryScreensAdapter, and
    // the delegate then gets no community.
    auto* gallery = dynamic_cast<GalleryScreensAdapter*>(m_controller.galleryScreens());
    gallery::ViewerGalleryDelegate::Browser browser;
    browser.OglToGallery = [this] { m_controller.OglToGallery(); };
    browser.deleteFolder = [this](const std::string& project, bool redraw) { m_controller.deleteFolder(project, redraw); };
    browser.UpdateProjectList = [this] { m_controller.UpdateProjectList(); };
    browser.sceneLink = [this](const std::string& project) { return sceneLink(project); };
    m_delegate = std::make_unique<gallery::ViewerGalleryDelegate>(
        gallery ? gallery->community() : nullptr, m_controller.services().marketplace, &m_controller, std::move(browser));
    engine::OglViewController::Services services;
    services.view.coreObj = m_controller.services().coreObj;
    services.view.delegate = &g_textMeshCleaner;
    m_viewer = new engine::OglViewController(projectName, kindOf(m_controller.coreObj(), projectName), services, parent);
    m_viewer->setDelegate(m_delegate.get());
    // Fills its parent; without a parent it keeps its own size at the origin.
    m_viewer->setGeometry(parent ? parent->rect() : QRect(QPoint(), m_viewer->size()));
    m_viewer->ShowFirstTime(firstLaunch);
    m_viewer->show();
    m_viewer->StartDrawing(true);
    return m_viewer;
}

void ViewerScreenAdapter::close()
{
    if (m_viewer) {
        m_viewer->StartDrawing(false);
        m_viewer->hide();
        // deleteLater rather than delete, so the widget goes only once control returns to the
        // event loop.
        m_viewer->deleteLater();
    }
    m_viewer = nullptr;
}

void ViewerScreenAdapter::OglHome()
{
    if (m_viewer) {
        m_viewer->OglHome();
    }
}

void ViewerScreenAdapter::ToggleGyro()
{
    if (m_viewer) {
        m_viewer->ToggleGyro();
    }
}

// The scene's link comes from the photo-scene service, by the identifier the
// project folder keeps in "projectID".
std::string ViewerScreenAdapter::sceneLink(const std::string& project) const
{
    Workflow* workflow = m_controller.workflow();
    if (!workflow || !m_viewer) {
        return {};
    }
    // A missing "projectID" file yields an empty id and so an empty link. Trimming turns " abc\n"
    // into "abc"; an all-whitespace id ends up empty.
    std::string id = platform::readFileContents(platform::paths::join(m_viewer->projectFolder(), "projectID")).value_or("");
    id.erase(0, id.find_first_not_of(" \t\r\n"));
    id.erase(id.find_last_not_of(" \t\r\n") + 1);
    (void)project;
    // The project argument is unused: the id comes from the folder of the viewer that is open.
    return id.empty() ? std::string() : workflow->GetPhotosceneLinkForPID(id);
}

} // namespace tamblin::browser
