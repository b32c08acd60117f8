#pragma once

#include <QTemporaryDir>

#include <string>

namespace tamblin::app {

// Where the generated sample scenes are (see app::sampleResourceFolder).
std::string resourceFolder();

// The folder of what the command line names: a project folder, a project
// name under the documents folder, or a sample scene's name (its files are
// staged into `staging`, under the names a project has). "" when none fits.
std::string locateProject(const std::string& project, const QTemporaryDir& staging);

} // namespace tamblin::app
