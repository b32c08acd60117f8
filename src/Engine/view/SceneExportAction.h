#pragma once

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <string>

namespace tamblin::engine {

// The scene an "Export..." action writes: the project's folder and the name
// the model gets inside the file.
struct SceneExportSource {
    std::string projectFolder;
    std::string sceneName;
};

// Asks for the file to write, offering the suggested path; "" when the person
// cancels. The default is the desktop's save dialog.
using ExportFileChooser = std::function<std::string(QWidget* parent, const std::string& suggested)>;

// Adds "Export..." to a window menu: a save dialog for a binary glTF (.glb)
// or zipped OBJ (.zip) file, then the export with a progress dialog, and an
// alert that says what was written or why nothing was.
QAction* addSceneExportAction(QMenu& menu, QWidget& parent, SceneExportSource source, ExportFileChooser choose = {});

// The export the action runs once a file is chosen; a name without .glb or
// .zip gets .glb. False when nothing was written (the alert says why).
bool exportSceneWithProgress(QWidget& parent, const SceneExportSource& source, std::string out);

} // namespace tamblin::engine
