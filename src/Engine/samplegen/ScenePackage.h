#pragma once

#include <string>

namespace tamblin::samplegen {

// A scene package as the importer reads it: UTF-16 little-endian XML text
// starting with "<?xml " (no byte-order mark), root TKML carrying the scene
// id, and the mesh reference.
std::string scenePackage(const std::string& sceneId, const std::string& title);

} // namespace tamblin::samplegen
