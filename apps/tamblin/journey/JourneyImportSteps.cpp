// The capture and review steps when the journey starts from photos a camera
// took: File > Import Photos... with the folder, as a person does it, and
// the project the import enters in the browser.
#include "JourneyDriver.h"

#include "app/desktop/MainWindow.h"
#include "app/desktop/PhotoImportDialog.h"
#include "app/desktop/VideoImport.h"
#include "browser/MainTamblinView.h"
#include "capture/CameraView.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

#include <QDir>

#include <filesystem>

namespace tamblin::app {

bool JourneyDriver::importPhotos(std::string& summary)
{
    // Set up as the main window's own import would be. The completion handler is wrapped so that,
    // after the original handler runs, the project name is kept for the later steps.
    PhotoImportDialog::Setup setup = windowPhotoImportSetup([this] { return &controller(); }, m_window.get());
    const auto enter = setup.done;
    setup.done = [this, enter](const std::string& projectName) {
        enter(projectName);
        m_project = projectName;
    };
    PhotoImportDialog dialog(std::move(setup));
    dialog.start({QString::fromStdString(m_options.photos)});
    // The dialog works while the event loop turns, so the step waits within its limit until the
    // dialog stops running.
    if (!waitFor([&dialog] { return !dialog.running(); })) {
        summary = "the import of " + m_options.photos + " did not end in time";
        return false;
    }
    // An import that ended without calling the completion handler leaves m_project empty.
    if (m_project.empty()) {
        summary = "the photos in " + m_options.photos + " were not imported";
        return false;
    }
    std::size_t photos = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::paths::join(platform::paths::documents(), m_project), error)) {
        // Counts files whose names begin with "image_" in the project folder. An unreadable folder
        // leaves the count at 0 instead of throwing.
        photos += entry.path().filename().string().rfind("image_", 0) == 0;
    }
    // All files in the source folder, so the summary shows how many of them became photos.
    const QStringList given = QDir(QString::fromStdString(m_options.photos)).entryList(QDir::Files);
    summary = std::to_string(photos) + " photos imported from " + std::to_string(given.size()) + " files in " + m_options.photos
        + " into " + m_project;
    return shot("capture", summary);
}

bool JourneyDriver::importVideoCapture(std::string& summary)
{
    // File > Import Video... films the video through the capture screen and
    // opens the review once the film has ended.
    importVideo(controller(), *m_window, QString::fromStdString(m_options.video));
    // Checked right after importVideo with no wait, so the review must already be open on the
    // capture screen.
    auto* view = dynamic_cast<capture::CameraView*>(controller().visibleChildScreen());
    if (view == nullptr || view->review() == nullptr) {
        summary = "the import of " + m_options.video + " did not end in the review";
        return false;
    }
    m_project = view->projectName;
    summary = std::to_string(view->m_numberOfPictures) + " photos "
        + (controller().isTablet() ? "taken by the tracker" : "taken with the shutter at the tracker's key frames")
        + " from the video " + m_options.video + " into " + m_project;
    // The summary is written first; fewer than 4 photos then fails the step.
    if (view->m_numberOfPictures < 4) {
        summary += "; a capture needs at least 4 photos";
        return false;
    }
    return shot("capture", summary);
}

bool JourneyDriver::importedReview(std::string& summary)
{
    // The index is checked before it is used on the identifier list below.
    const int index = registryIndex(m_project);
    if (index < 0) {
        summary = "the imported project " + m_project + " is not in the registry";
        return false;
    }
    summary = "finished: " + m_project + " registered as \"" + statusOf(m_project) + "\" with identifier \""
        + controller().coreObj().projectIDList()[static_cast<std::size_t>(index)] + "\"";
    return shot("review", summary);
}

} // namespace tamblin::app
