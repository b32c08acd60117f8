/*
 * Chooses which of a project's mesh files to load and how. OpenProjectMesh first takes an explicit
 * existing ".obj" path. Otherwise it searches the folder through findMeshes, reads the ".msh"
 * cache, and falls back to buildAndCache, which builds from text, writes the cache and only then
 * calls the clean-up callback. ReadProjectMesh uses the same search but never writes or cleans.
 * Each route answers a MeshOpening naming the chosen file and whether the load succeeded.
 */
#include "Engine/MeshSource.h"

#include "Engine/MeshBinary.h"
#include "Engine/MeshChunking.h"
#include "platform/Log.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first so the subtraction cannot wrap; for "a.obj" and ".obj" the
    // comparison starts at offset 1, and it is case-sensitive.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct FolderMeshes {
    std::string obj;
    std::string msh;
};

// The folder's first ".obj" and ".msh" files in name order; the search ends
// once it has one of each.
FolderMeshes findMeshes(const std::string& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    // A listing error ends the loop; the files gathered so far are still searched.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error))
            files.push_back(it->path());
    // Sorting makes the pick independent of the order the directory hands back its entries.
    std::sort(files.begin(), files.end());
    FolderMeshes found;
    for (const fs::path& file : files) {
        const std::string name = file.string();
        if (found.obj.empty() && endsWith(name, ".obj"))
            found.obj = name;
        else if (found.msh.empty() && endsWith(name, ".msh"))
            found.msh = name;
        if (!found.obj.empty() && !found.msh.empty())
            break;
    }
    return found;
}

// Builds from text, then keeps the binary form beside the OBJ file; the text
// files are cleaned up only once that form is safely on disk.
MeshOpening buildAndCache(Mesh& mesh, const std::string& obj, const std::string& folder, const CleanProjectDir& clean)
{
    MeshOpening opening{MeshSource::Text, obj, BuildFromText(mesh, obj), false};
    if (!opening.loaded)
        return opening;
    // "p/mesh.obj" becomes "p/mesh." plus "msh", so "p/mesh.msh"; findMeshes only returns names
    // ending in ".obj".
    const std::string msh = obj.substr(0, obj.size() - 3) + "msh";
    std::error_code unreadable; // a folder that cannot be looked into counts as no file
    // The error-code overload answers false instead of throwing, so an unlookable folder counts as
    // no cache and the clean-up is skipped.
    opening.binaryWritten = WriteBinary(mesh, msh) && fs::exists(msh, unreadable);
    if (opening.binaryWritten && clean)
        clean(kAfterOpen, folder);
    return opening;
}

} // namespace

MeshOpening OpenProjectMesh(Mesh& mesh, const std::string& path, const std::string& projectFolder, const CleanProjectDir& clean,
                            const std::function<void(int32_t)>& deleteTexture)
{
    mesh.Free(deleteTexture);
    mesh.failures.clear();
    std::error_code error;
    // An explicit path neither writes a cache nor cleans the folder.
    if (endsWith(path, ".obj") && fs::exists(path, error))
        return {MeshSource::Text, path, BuildFromText(mesh, path), false};

    const FolderMeshes found = findMeshes(projectFolder);
    if (!found.msh.empty()) {
        if (ReadBinary(mesh, found.msh))
            return {MeshSource::Binary, found.msh, true, false};
        // With no text to fall back on, the failed cache itself is reported.
        if (found.obj.empty())
            return {MeshSource::Binary, found.msh, false, false};
        platform::log::warning("Msh : unreadable cache, building again from " + found.obj);
    }
    if (!found.obj.empty())
        return buildAndCache(mesh, found.obj, projectFolder, clean);
    return {};
}

MeshOpening ReadProjectMesh(Mesh& mesh, const std::string& projectFolder)
{
    mesh.Free();
    mesh.failures.clear();
    const FolderMeshes found = findMeshes(projectFolder);
    // A readable cache wins; a broken one is reported only when there is no ".obj" to build from.
    if (!found.msh.empty() && ReadBinary(mesh, found.msh))
        return {MeshSource::Binary, found.msh, true, false};
    if (!found.obj.empty())
        return {MeshSource::Text, found.obj, BuildFromText(mesh, found.obj), false};
    if (!found.msh.empty())
        return {MeshSource::Binary, found.msh, false, false};
    return {};
}

} // namespace tamblin::engine
