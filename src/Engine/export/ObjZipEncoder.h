#pragma once

#include "Engine/Mesh.h"
#include "Engine/export/ExportProgress.h"
#include "Engine/export/SceneTextures.h"

#include <string>

namespace tamblin::engine {

// The OBJ text of the mesh in the subset our own reader reads: per chunk its
// "v" and "vt" lines (one texture coordinate per vertex, same numbering), its
// "usemtl" line and "f v/t v/t v/t" faces; "mtllib tex.mtl" first. Positions
// keep the scene's own axes and units.
std::string ObjText(const Mesh& mesh, const ExportProgress& progress = {});
// The material file: newmtl, Ka, Kd, Ks, Ns and "map_Kd tex_<image>.jpg".
std::string MtlText(const Mesh& mesh, const SceneTextures& textures);

// A zip archive holding "tex.obj", "tex.mtl" and "tex_<n>.jpg", the files of
// a project before its first opening, which the viewer and other programs
// read. False (with the reason in error) when the archive cannot be made.
bool EncodeObjZip(const Mesh& mesh, const SceneTextures& textures, std::string& bytes, const ExportProgress& progress = {},
                  std::string* error = nullptr);

} // namespace tamblin::engine
