#pragma once

#include <string>

namespace tamblin::app {

// Whether the program can keep anything: its home and documents folders
// exist (made when missing) and take a new file. False with the reason, a
// sentence a person can act on, otherwise.
bool dataFolderWritable(std::string* error);

} // namespace tamblin::app
