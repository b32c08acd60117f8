#pragma once

#include "Engine/export/ExportProgress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::engine {

enum class ExportFormat { Glb, ObjZip };

// "glb" or "obj"; nothing for any other name.
std::optional<ExportFormat> ExportFormatNamed(const std::string& name);
// From the file name: ".glb" is binary glTF, ".zip" the zipped OBJ.
std::optional<ExportFormat> ExportFormatOfPath(const std::string& path);

struct ExportRequest {
    std::string projectFolder;
    std::string out;
    ExportFormat format = ExportFormat::Glb;
    // Names the model inside the file (glTF mesh and node).
    std::string sceneName;
};

struct ExportSummary {
    size_t triangles = 0;
    size_t vertices = 0;
    size_t chunks = 0;
    size_t textures = 0;
    size_t bytes = 0;
    // What was left out, for the person exporting (a missing texture).
    std::vector<std::string> warnings;
};

// Reads the project's mesh (the ".msh" cache, else the OBJ text; the project
// is left as it is) and its textures, encodes them and writes the file
// atomically: a temporary file beside it, renamed once complete, so a full
// disk or an unwritable folder leaves no partial file and an older file of
// that name untouched. Nothing, with a sentence in error, on failure.
std::optional<ExportSummary> ExportProjectScene(const ExportRequest& request, const ExportProgress& progress = {},
                                                std::string* error = nullptr);

} // namespace tamblin::engine
