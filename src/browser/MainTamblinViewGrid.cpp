// The thumbnail grid of the examples and captures tabs.
#include "Engine/view/ProjectDisplayName.h"
#include "browser/MainTamblinView.h"
#include "browser/ThumbnailGrid.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cctype>

namespace tamblin::browser {

namespace {

// A project's icon: "icon.png", else "icon.jpg", else its first photo.
std::optional<std::string> iconFile(const std::string& folder)
{
    // Checked in this order; a project with none of these files gets no thumbnail.
    for (const char* name : {"icon.png", "icon.jpg", "image_0.jpg"}) {
        const std::string path = platform::paths::join(folder, name);
        if (QFile::exists(QString::fromStdString(path))) {
            return path;
        }
    }
    return std::nullopt;
}

ThumbnailGrid gridFor(const MainTamblinViewServices& services, int orientation)
{
    // Columns and cell size depend on the device class, the orientation and the screen's long
    // side.
    return ThumbnailGrid::forDevice(services.tablet, orientation, services.longSidePixels);
}

} // namespace

void MainTamblinView::UpdateProjectList() { _createThumbScrollView(m_filter, false); }

void MainTamblinView::_createThumbScrollView(const std::string& filter, bool calledOnLaunch)
{
    // An empty filter becomes "All".
    m_filter = filter.empty() ? "All" : filter;
    if (calledOnLaunch) {
        // Only a launch adopts the current orientation; otherwise the one last set by a rotation
        // is used.
        m_lastOrientation = m_orientation;
    }
    for (const QPointer<ThumbImageView>& thumb : m_thumbs) {
        // Later: the old thumbnail may be the one whose tap rebuilds the grid.
        if (thumb) {
            thumb->hide();
            thumb->deleteLater();
        }
    }
    m_thumbs.clear();

    storage::CoreObj& store = coreObj();
    const ThumbnailGrid grid = gridFor(m_services, m_lastOrientation);
    const std::string documents = platform::paths::documents();
    // A non-empty name means the workflow is processing some project, which every thumbnail is
    // told.
    const std::string busy = m_workflow ? m_workflow->isProcessingProject() : std::string();

    struct Slot {
        std::size_t index;
        std::string icon;
    };
    std::vector<Slot> placed;
    const auto& names = store.projectList();
    // The registry is walked last to first, so the last registry entry takes the first frame.
    for (std::size_t i = names.size(); i-- > 0;) {
        const bool sample = store.ProjectIsSample(names[i]);
        // Samples go only on tab 0; every non-sample goes on any other tab.
        if (sample != (activeProjectIndex == 0)) {
            continue;
        }
        if (const auto icon = iconFile(platform::paths::join(documents, names[i]))) {
            placed.push_back({i, *icon});
        }
    }

    // One frame per placed project, in placement order.
    const std::vector<ThumbnailGrid::Frame> frames = grid.frames(static_cast<int>(placed.size()));
    for (std::size_t n = 0; n < placed.size(); ++n) {
        const std::size_t index = placed[n].index;
        // An icon that cannot be decoded keeps its slot, drawn black.
        QImageReader reader(QString::fromStdString(placed[n].icon));
        auto* thumb = new ThumbImageView(reader.read(), grid.side, m_services.tablet, m_outlets.thumbContent);
        thumb->delegate = this;
        thumb->projectName = names[index];
        // Index plus 1, so tag 0 never names a project. thumbnailWithTag and
        // DeleteSelectedProjects rely on this mapping.
        thumb->tag = static_cast<int>(index) + 1;
        thumb->home = QRect(frames[n].x, frames[n].y, grid.side, grid.side);
        thumb->setGeometry(thumb->home);
        thumb->m_bIsFromUser = store.ProjectIsFromUser(names[index]);
        if (store.ProjectIsSample(names[index])) {
            thumb->setTitle(QString::fromStdString(engine::projectDisplayName(names[index])));
        }
        const std::string status = index < store.projectStatusList().size() ? store.projectStatusList()[index] : "";
        // Progress is kept by project name, so it survives both rebuilds and shifts in registry
        // indices.
        const ThumbProgress& progress = progressOf(names[index]);
        thumb->UpdateStatus(status, progress.progress, progress.fraction, progress.lastText, !busy.empty());
        thumb->show();
        m_thumbs.emplace_back(thumb);
    }
    m_outlets.m_thumbScrollView->setProperty("tag", -1);
    m_outlets.thumbContent->resize(thumbContentSize());
    // The hint shows only on the captures tab when no project was placed.
    showEmptyHint(placed.empty() && activeProjectIndex == 1);
}

void MainTamblinView::showEmptyHint(bool empty)
{
    // The longer wording appears only when a capture screen can be opened.
    m_outlets.emptyHint->setText(
        m_capture ? QStringLiteral("No captures yet.\n\nTap the camera button below and walk all the way round an "
                                   "object, taking a photo every few steps.")
                  : QStringLiteral("No captures yet."));
    m_outlets.emptyHint->setVisible(empty);
    m_outlets.emptyHint->raise();
}

QSize MainTamblinView::thumbContentSize() const
{
    const ThumbnailGrid grid = gridFor(m_services, m_lastOrientation);
    // The height follows the number of thumbnails created, not the registry size.
    return {width(), grid.contentHeight(static_cast<int>(m_thumbs.size()))};
}

void MainTamblinView::UpdateCurrentProjectStatus(int registryIndex)
{
    storage::CoreObj& store = coreObj();
    // Out-of-range indices are ignored, including those left over after a deletion.
    if (registryIndex < 0 || static_cast<std::size_t>(registryIndex) >= store.projectStatusList().size()) {
        return;
    }
    if (ThumbImageView* thumb = thumbnailWithTag(registryIndex + 1)) {
        const bool busy = m_workflow && !m_workflow->isProcessingProject().empty();
        const ThumbProgress& progress = progressOf(store.projectList()[static_cast<std::size_t>(registryIndex)]);
        thumb->UpdateStatus(store.projectStatusList()[static_cast<std::size_t>(registryIndex)], progress.progress,
                            progress.fraction, progress.lastText, busy);
    }
}

// operator[] inserts a default entry for a project seen for the first time. std::map keeps the
// returned reference valid across later insertions.
const ThumbProgress& MainTamblinView::progressOf(const std::string& project) { return m_progress[project]; }

void MainTamblinView::projectProcessingProgress(int registryIndex, const std::string& progressOrLabel)
{
    const auto& names = coreObj().projectList();
    // An empty label is not stored, but the thumbnail is still refreshed.
    if (registryIndex >= 0 && static_cast<std::size_t>(registryIndex) < names.size() && !progressOrLabel.empty()) {
        m_progress[names[static_cast<std::size_t>(registryIndex)]].noteProcessing(progressOrLabel);
    }
    UpdateCurrentProjectStatus(registryIndex);
}

void MainTamblinView::projectUploadProgress(int registryIndex, double fraction)
{
    const auto& names = coreObj().projectList();
    if (registryIndex < 0 || static_cast<std::size_t>(registryIndex) >= names.size()) {
        return;
    }
    // Stored even when no thumbnail is showing, so a later rebuild draws the fraction.
    m_progress[names[static_cast<std::size_t>(registryIndex)]].fraction = fraction;
    if (ThumbImageView* thumb = thumbnailWithTag(registryIndex + 1)) {
        thumb->UpdateProgress(fraction);
    }
}

ThumbImageView* MainTamblinView::thumbnailWithTag(int tag) const
{
    // A linear search that skips thumbnails already destroyed.
    for (const QPointer<ThumbImageView>& thumb : m_thumbs) {
        if (thumb && thumb->tag == tag) {
            return thumb;
        }
    }
    return nullptr;
}

std::vector<ThumbImageView*> MainTamblinView::thumbnails() const
{
    std::vector<ThumbImageView*> result;
    // Null pointers left by deleteLater are dropped.
    for (const QPointer<ThumbImageView>& thumb : m_thumbs) {
        if (thumb) {
            result.push_back(thumb);
        }
    }
    return result;
}

} // namespace tamblin::browser
