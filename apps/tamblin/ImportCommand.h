#pragma once

#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

namespace tamblin::app {

struct ImportRequest {
    std::vector<std::string> inputs; // photo files and folders
    std::string project;
};

// Parses "PHOTO...|FOLDER... [--project NAME]"; false (reason in error)
// when an argument does not read.
bool parseImportRequest(const std::vector<std::string>& arguments, ImportRequest& request, std::string* error);

// Imports the photos into a new project, registers it as a finished capture
// and prints each photo (its source, file, size and focal), every file
// skipped and why, and the photos left out over the limit. Progress goes to
// `progress` (one line rewritten in place on a terminal).
int runImport(const ImportRequest& request, std::ostream& out, std::ostream& progress, bool terminal);
// The command line's positional arguments, "import" first.
int runImportCommand(const QStringList& arguments, std::ostream& out, std::ostream& progress, bool terminal);

} // namespace tamblin::app
