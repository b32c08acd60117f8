/*
 * Exports a project's mesh to a .glb file or a zipped OBJ file. ExportProjectScene checks the
 * output path first, then reads the mesh and collects its textures. It hands both to EncodeGlb or
 * EncodeObjZip and writes the bytes atomically, reporting "reading" and "writing" progress around
 * the encoder's own. Every failure becomes one sentence in error and an empty result.
 */
#include "Engine/export/SceneExport.h"

#include "Engine/Mesh.h"
#include "Engine/MeshSource.h"
#include "Engine/export/GlbEncoder.h"
#include "Engine/export/ObjZipEncoder.h"
#include "Engine/export/SceneTextures.h"
#include "platform/AtomicFile.h"
#include "platform/Failure.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;
using platform::fail;

// Answers the lower-cased extension with its dot: "Scene.GLB" gives ".glb".
std::string lowerExtension(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// A glTF document must be UTF-8; project names are whatever the folder is called.
std::string printableName(std::string name)
{
    // Every byte below space or from 127 up becomes "_", so the name stays ASCII; a two-byte UTF-8
    // letter turns into "__". An empty name becomes "scene".
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c < ' ' || c >= 127; }, '_');
    return name.empty() ? "scene" : name;
}

// Refuses early what would only fail after the whole encoding.
bool checkOutput(const std::string& out, std::string* error)
{
    // A relative out is taken against the current folder. The error code is never read, so a check
    // that errors simply counts as false.
    std::error_code code;
    const fs::path target = fs::absolute(out, code);
    if (fs::is_directory(target, code))
        return fail(error, out + " is a folder");
    const fs::path folder = target.parent_path();
    if (!fs::is_directory(folder, code))
        return fail(error, "the folder " + folder.string() + " does not exist");
    return true;
}

} // namespace

std::optional<ExportFormat> ExportFormatNamed(const std::string& name)
{
    // The match is exact and case-sensitive: "GLB" gives nothing.
    if (name == "glb")
        return ExportFormat::Glb;
    if (name == "obj")
        return ExportFormat::ObjZip;
    return std::nullopt;
}

std::optional<ExportFormat> ExportFormatOfPath(const std::string& path)
{
    const std::string extension = lowerExtension(path);
    if (extension == ".glb")
        return ExportFormat::Glb;
    if (extension == ".zip")
        return ExportFormat::ObjZip;
    return std::nullopt;
}

std::optional<ExportSummary> ExportProjectScene(const ExportRequest& request, const ExportProgress& progress, std::string* error)
{
    if (!checkOutput(request.out, error))
        return std::nullopt;
    reportProgress(progress, "reading", 0, 1);
    Mesh mesh;
    const MeshOpening opening = ReadProjectMesh(mesh, request.projectFolder);
    // A project with no mesh file at all is told apart from one whose mesh exists but does not
    // load or has no triangles.
    if (opening.source == MeshSource::None) {
        fail(error, "the project has no mesh (no .msh or .obj file in " + request.projectFolder + ")");
        return std::nullopt;
    }
    if (!opening.loaded || mesh.triangleCount() == 0) {
        // The reader's last recorded failure is given as the reason when there is one.
        const std::string reason = mesh.failures.empty() ? std::string("it has no triangles") : mesh.failures.back();
        fail(error, "the mesh " + opening.path + " cannot be exported: " + reason);
        return std::nullopt;
    }
    reportProgress(progress, "reading", 1, 1);

    const SceneTextures textures = CollectSceneTextures(mesh, request.projectFolder);
    std::string bytes;
    std::string reason;
    // Only EncodeGlb takes the scene name.
    const bool encoded = request.format == ExportFormat::Glb
        ? EncodeGlb(mesh, textures, printableName(request.sceneName), bytes, progress, &reason)
        : EncodeObjZip(mesh, textures, bytes, progress, &reason);
    if (!encoded) {
        fail(error, "cannot encode the scene: " + reason);
        return std::nullopt;
    }
    reportProgress(progress, "writing", 0, 1);
    // Clears leftover temporaries of out before the new write.
    platform::atomic_file::removeStaleTemporaries(request.out);
    if (!platform::atomic_file::write(request.out, bytes, 0644, &reason)) {
        fail(error, "cannot write " + request.out + " (" + reason + ")");
        return std::nullopt;
    }
    reportProgress(progress, "writing", 1, 1);

    ExportSummary summary;
    summary.triangles = mesh.triangleCount();
    summary.vertices = mesh.vertexCount();
    summary.chunks = mesh.chunks.size();
    summary.textures = textures.images.size();
    summary.bytes = bytes.size();
    summary.warnings = textures.warnings;
    return summary;
}

} // namespace tamblin::engine
