#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace tamblin::imagegen {

// The file names written by writeBrowserImages, in one list for the build.
QStringList browserImageNames();
// Draws every browser image into the folder; false with the reason when one
// cannot be written.
bool writeBrowserImages(const QString& folder, std::string* error = nullptr);

} // namespace tamblin::imagegen
