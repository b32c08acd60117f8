#pragma once

#include <string>
#include <vector>

namespace tamblin::services {

// What processing a scene yields: a scene package and a mesh archive. The
// mesh is a stand-in (a textured cube made here), and the package's
// metadata says so.
struct SceneResult {
    std::string package; // ".3dp": UTF-16 little-endian XML, root TKML
    std::string meshArchive; // gzip-compressed tar of tex.obj, tex.mtl, tex_0.jpg
    std::string meshUrl; // object key of the archive (holds "XREF/")
    long faceCount = 0;
};

// shotNames are the photos' object-store names below "IMAGES/".
SceneResult makeSceneResult(const std::string& sceneId, const std::vector<std::string>& shotNames);

// UTF-16 little-endian bytes of an ASCII/UTF-8 text (no byte order mark).
std::string toUtf16LittleEndian(const std::string& text);

} // namespace tamblin::services
