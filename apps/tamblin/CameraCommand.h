#pragma once

#include <ostream>
#include <string>

namespace tamblin::app {

// Opens a camera session on a capture sequence, receives its frames with
// their attitudes as fast as they are taken, and takes one still (scaled by
// 1/1.6, as a capture does) into stillPath when given.
int runCamera(const std::string& sequenceFolder, const std::string& stillPath, std::ostream& out);

} // namespace tamblin::app
