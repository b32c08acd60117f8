#pragma once

#include <string>
#include <vector>

namespace tamblin::services {

// What processing a scene yields: a scene package and a mesh archive.
struct SceneResult {
    std::string package; // ".3dp": UTF-16 little-endian XML, root TKML
    std::string meshArchive; // gzip-compressed tar of tex.obj, tex.mtl, tex_0.jpg; empty if it could not be made
    std::string meshUrl; // object key of the archive (holds "XREF/")
    long faceCount = 0;
};

// The files of a textured mesh as the viewer reads them.
struct MeshFiles {
    std::string obj; // tex.obj
    std::string mtl; // tex.mtl
    std::string jpeg; // tex_0.jpg
    long faceCount = 0;
    std::string note; // the package's METADATA "mesh" value: how the mesh was made
};

// A shot of the scene: the photo's object-store name below "IMAGES/" and,
// when the reconstruction placed it, its camera centre in the mesh's frame.
struct ResultShot {
    std::string name;
    std::string cameraCentre; // "x y z" or empty
};

SceneResult makeSceneResult(const std::string& sceneId, const std::vector<ResultShot>& shots, const MeshFiles& mesh);

// A stand-in mesh: a textured cube made here, the package's metadata says so.
MeshFiles cubeMeshFiles();

// UTF-16 little-endian bytes of an ASCII/UTF-8 text (no byte order mark).
std::string toUtf16LittleEndian(const std::string& text);

} // namespace tamblin::services
