#pragma once

#include "Engine/Mesh.h"

#include <functional>
#include <string>

namespace tamblin::engine {

enum class MeshSource { None, Text, Binary };

struct MeshOpening {
    MeshSource source = MeshSource::None;
    // The file the mesh came from ("" when nothing was loaded).
    std::string path;
    bool loaded = false;
    // A text build wrote its binary form next to the OBJ file.
    bool binaryWritten = false;
};

// The folder clean-up the opener asks for once the binary form is safely
// written: (mode, folder), the mode being "AFTER_OPEN".
using CleanProjectDir = std::function<void(const std::string& mode, const std::string& folder)>;

inline constexpr const char* kAfterOpen = "AFTER_OPEN";

// Loads a project's mesh into `mesh`, freeing the previous one first
// (texture ids go to deleteTexture).
// - An existing ".obj" path is built from text.
// - Otherwise the project folder is searched: its ".msh" file is read when
//   there is one; else its ".obj" file is built from text, the binary form
//   is written next to it (same name, extension "msh") and, once that file
//   exists, the folder is cleaned through `clean` with "AFTER_OPEN".
// A ".msh" that cannot be read while the ".obj" is still there is rebuilt
// from the text. Nothing is loaded when neither file exists.
MeshOpening OpenProjectMesh(Mesh& mesh, const std::string& path, const std::string& projectFolder, const CleanProjectDir& clean,
                            const std::function<void(int32_t)>& deleteTexture = {});

// Loads a project's mesh the same way, preferring the ".msh" cache, but
// writes and removes nothing: for readers that must leave the project as it
// is (export).
MeshOpening ReadProjectMesh(Mesh& mesh, const std::string& projectFolder);

} // namespace tamblin::engine
