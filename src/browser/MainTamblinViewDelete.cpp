// Delete mode: selecting thumbnails and removing their projects.
#include "browser/MainTamblinView.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

#include <QGraphicsOpacityEffect>

#include <filesystem>

namespace tamblin::browser {

namespace {

// Case-insensitive, so "Uploading" and "UPLOADED" both match. Such thumbnails are dimmed in delete
// mode and cannot be selected.
bool isBusyUploading(const std::string& status)
{
    auto lower = status;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "uploading" || lower == "uploaded";
}

// Case-insensitive; a project whose status matches has its photoscene cancelled when it is
// deleted.
bool isProcessing(const std::string& status)
{
    auto lower = status;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "processing";
}

// setGraphicsEffect deletes any effect already installed, so dimming twice does not stack, and
// passing nullptr restores full opacity.
void dim(QWidget* widget, bool dimmed)
{
    if (dimmed) {
        auto* effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0.3);
        widget->setGraphicsEffect(effect);
    } else {
        widget->setGraphicsEffect(nullptr);
    }
}

// A registry name that is one folder directly below the documents folder.
bool isPlainProjectName(const std::string& name)
{
    // Rejects empty, ".", ".." and any name containing '/', for example "../x" or "a/b", so that
    // removal stays one level below the documents folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

// Delete mode has no flag of its own: it is on while the delete toolbar is visible.
bool MainTamblinView::inDeleteMode() const { return !m_outlets.deleteToolbar->isHidden(); }

void MainTamblinView::showDeleteLabel(int count)
{
    char text[64];
    // Counts of 0 and 1 take the singular, for example "1 project selected"; 3 gives "3 projects
    // selected".
    std::snprintf(text, sizeof text, count < 2 ? "%d project selected" : "%d projects selected", count);
    m_outlets.deleteLabel->setText(QString::fromUtf8(text));
}

void MainTamblinView::EditClicked()
{
    // Every thumbnail enters edit state; those uploading are also dimmed.
    for (ThumbImageView* thumb : thumbnails()) {
        if (isBusyUploading(thumb->projectStatus)) {
            dim(thumb, true);
        }
        thumb->SetEditState(true);
    }
    numSelectedDelete = 0;
    m_outlets.deleteLabel->setText(QStringLiteral("Select projects to delete"));
    m_outlets.deleteLabel->show();
    // The delete button stays off until at least one thumbnail is selected.
    m_outlets.deleteButton->setEnabled(false);
    m_outlets.deleteToolbar->show();
    m_outlets.deleteToolbar->raise();
    m_outlets.captureButton->hide();
    m_outlets.editButton->setEnabled(false);
}

void MainTamblinView::thumbImageViewWasTapped(ThumbImageView& thumb)
{
    if (!thumb.IsEditing()) {
        if (m_workflow) {
            m_workflow->thumbImageViewWasTapped(thumb);
        } else if (m_viewer && coreObj().ProjectIsSample(thumb.projectName)) {
            // Samples are complete on disk: they open without the workflow.
            GoToOglView(thumb.projectName);
        }
        return;
    }
    if (isBusyUploading(thumb.projectStatus)) {
        return;
    }
    thumb.ToggleHightlight();
    // Clamped at 0, so a deselect can never drive the count negative.
    numSelectedDelete = std::max(0, numSelectedDelete + (thumb.IsSelected() ? 1 : -1));
    m_outlets.deleteButton->setEnabled(numSelectedDelete > 0);
    showDeleteLabel(numSelectedDelete);
}

void MainTamblinView::thumbImageViewStoppedTracking(ThumbImageView& thumb) { (void)thumb; }

void MainTamblinView::DeleteClicked()
{
    DeleteSelectedProjects();
    numSelectedDelete = 0;
}

void MainTamblinView::DeleteSelectedProjects()
{
    storage::CoreObj& store = coreObj();
    // Last to first, so the indices of the ones still to visit stay valid.
    for (std::size_t i = store.projectList().size(); i-- > 0;) {
        // Tags are registry index plus 1, as the grid assigns them. Projects not shown in the
        // current tab have no thumbnail and are skipped.
        ThumbImageView* thumb = thumbnailWithTag(static_cast<int>(i) + 1);
        if (!thumb) {
            continue;
        }
        const bool selected = thumb->IsSelected();
        thumb->SetEditState(false);
        if (!selected) {
            continue;
        }
        // The name is copied because deleteFolder erases this registry entry.
        const std::string name = store.projectList()[i];
        // The status list may be shorter than the name list; a missing status counts as empty.
        const std::string status = i < store.projectStatusList().size() ? store.projectStatusList()[i] : "";
        // A processing project's photoscene is cancelled only when the workflow exists and an ID
        // is recorded at the same index.
        if (isProcessing(status) && m_workflow && i < store.projectIDList().size()) {
            m_workflow->CancelPhotoscene(store.projectIDList()[i]);
        }
        // Asked before deleteFolder removes the name from the registry.
        const bool fromUser = store.ProjectIsFromUser(name);
        deleteFolder(name, false);
        if (fromUser) {
            store.RemoveUserProjectFromList(name);
        }
    }
    // Saved once after all removals, then the grid is rebuilt a single time.
    store.SaveUserData();
    endDeleteMode();
    UpdateProjectList();
}

void MainTamblinView::DeleteCancelClicked()
{
    for (ThumbImageView* thumb : thumbnails()) {
        dim(thumb, false);
        thumb->SetEditState(false);
    }
    endDeleteMode();
    numSelectedDelete = 0;
}

void MainTamblinView::endDeleteMode()
{
    m_outlets.deleteToolbar->hide();
    m_outlets.deleteLabel->hide();
    m_outlets.editButton->setEnabled(true);
    ChangeBigButton(m_currentButtonStatus);
}

// remove_all with an error_code does not throw. A failure is logged, and the registry entry is
// removed anyway.
void MainTamblinView::deleteFolder(const std::string& projectName, bool redraw)
{
    storage::CoreObj& store = coreObj();
    // A name that is not plain skips the disk but is still dropped from the registry below.
    if (isPlainProjectName(projectName)) {
        std::error_code error;
        std::filesystem::remove_all(platform::paths::join(platform::paths::documents(), projectName), error);
        if (error) {
            platform::log::warning("cannot remove the folder of " + projectName + ": " + error.message());
        }
    }
    auto& names = store.projectList();
    const auto found = std::find(names.begin(), names.end(), projectName);
    if (found != names.end()) {
        const auto index = static_cast<std::size_t>(found - names.begin());
        names.erase(found);
        // The same index is erased from the ID and status lists, where they are long enough, to
        // keep the three lists aligned.
        for (auto* list : {&store.projectIDList(), &store.projectStatusList()}) {
            if (index < list->size()) {
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
            }
        }
    }
    // DeleteSelectedProjects passes false and redraws once after its loop.
    if (redraw) {
        UpdateProjectList();
    }
}

} // namespace tamblin::browser
