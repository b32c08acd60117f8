/*
 * Puts an "Export..." action on a window menu and runs the scene export it starts. Choosing the
 * action suggests "<scene name>.glb" in the home folder, asks the chooser for a path, and hands
 * any path that isn't empty to exportSceneWithProgress. That function makes sure the path names a
 * format, runs ExportProjectScene behind a modal progress dialog, and then shows an alert with the
 * triangle and texture counts and any warnings, or with the error.
 */
#include "Engine/view/SceneExportAction.h"

#include "Engine/export/SceneExport.h"
#include "platform/Alerts.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>

namespace tamblin::engine {
namespace {

constexpr const char* kTitle = "Export";
constexpr const char* kGlbFilter = "Binary glTF (*.glb)";
constexpr const char* kZipFilter = "Zipped OBJ with MTL and textures (*.zip)";

// The selected filter comes back through &filter. Example: "scene" saved under the zip filter
// becomes "scene.zip", and under any other filter "scene.glb"; a cancelled dialog stays "" and is
// returned as it is.
std::string chooseWithDialog(QWidget* parent, const std::string& suggested)
{
    QString filter;
    QString chosen = QFileDialog::getSaveFileName(parent, kTitle, QString::fromStdString(suggested),
                                                  QString(kGlbFilter) + ";;" + kZipFilter, &filter);
    // The desktop may leave the extension off; the filter still says which format was meant.
    if (!chosen.isEmpty() && !chosen.endsWith(".glb", Qt::CaseInsensitive) && !chosen.endsWith(".zip", Qt::CaseInsensitive))
        chosen += filter == kZipFilter ? ".zip" : ".glb";
    return chosen.toStdString();
}

// With no shared Alerts instance the message is not shown anywhere.
void tell(const std::string& message)
{
    if (platform::Alerts* alerts = platform::Alerts::shared())
        alerts->show({kTitle, message, {"OK"}, 0});
}

} // namespace

// When ExportFormatOfPath gives no format for the path, ".glb" is appended so that the later
// *ExportFormatOfPath(out) has a format to read.
bool exportSceneWithProgress(QWidget& parent, const SceneExportSource& source, std::string out)
{
    if (!ExportFormatOfPath(out))
        out += ".glb";
    // A null cancel text gives the dialog no cancel button, so the export can't be stopped
    // partway.
    QProgressDialog progress("Exporting the scene...", QString(), 0, 100, &parent);
    progress.setWindowTitle(kTitle);
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only when Qt expects the export to take longer than half a second.
    progress.setMinimumDuration(500);
    const ExportProgress report = [&progress](const std::string& step, size_t done, size_t total) {
        progress.setLabelText(QString("Exporting the scene: %1").arg(QString::fromStdString(step)));
        // A step with total 0 counts as done. Example: 3 of 8 gives 3*100/8 = 37, because the
        // integer division rounds down.
        progress.setValue(total == 0 ? 100 : int(done * 100 / total));
    };
    std::string error;
    const auto summary
        = ExportProjectScene({source.projectFolder, out, *ExportFormatOfPath(out), source.sceneName}, report, &error);
    // The dialog is closed before the alert so the two never show at once.
    progress.reset();
    if (!summary) {
        tell("The scene could not be exported: " + error + ".");
        return false;
    }
    const auto counted
        = [](std::size_t count, const std::string& noun) { return std::to_string(count) + " " + noun + (count == 1 ? "" : "s"); };
    std::string message = "The scene was written to " + out + " (" + counted(summary->triangles, "triangle") + ", "
        + counted(summary->textures, "texture") + ").";
    for (const std::string& warning : summary->warnings)
        message += "\n" + warning + ".";
    tell(message);
    return true;
}

QAction* addSceneExportAction(QMenu& menu, QWidget& parent, SceneExportSource source, ExportFileChooser choose)
{
    if (!choose)
        choose = chooseWithDialog;
    // parent is captured by reference and is also the context object, so Qt drops the connection
    // when parent is destroyed.
    return menu.addAction("Export...", &parent, [&parent, source = std::move(source), choose = std::move(choose)] {
        const std::string suggested = QDir::home().filePath(QString::fromStdString(source.sceneName + ".glb")).toStdString();
        const std::string out = choose(&parent, suggested);
        if (!out.empty())
            exportSceneWithProgress(parent, source, out);
    });
}

} // namespace tamblin::engine
