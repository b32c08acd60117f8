#pragma once

#include <QStringList>

#include <ostream>

namespace tamblin::app {

// "export PROJECT --out FILE [--format glb|obj]": writes a project's or a
// sample's scene as binary glTF or as a zip of OBJ, MTL and JPEG files. The
// format follows the file's extension unless given. Progress goes to `status`
// when it is a terminal.
int runExportCommand(const QStringList& arguments, std::ostream& out, std::ostream& status, bool statusIsTerminal);

} // namespace tamblin::app
