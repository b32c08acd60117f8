/*
 * Checks how OpenProjectMesh picks a mesh for a project folder. A readable .msh beside the OBJ
 * wins. Otherwise the OBJ is built from text and, when it was found in the folder, written back as
 * .msh, followed by one AFTER_OPEN clean call. Project creates the folder and records every call
 * of its clean hook, so each test can tell which source was used, whether a cache appeared and
 * whether cleanup ran. The last test checks that a previous mesh and its texture ids are released
 * even when nothing loads.
 */
#include "Engine/MeshSource.h"
#include "Engine/MeshBinary.h"
#include "Engine/MeshChunking.h"

#include "ObjFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;
using tamblin::test::TempDir;
using tamblin::test::writeFile;
using test::objWithFaces;
using test::singleMaterialMtl;

// One recorded call of the project's clean hook: the mode string and the folder it was given.
struct CleanCall {
    std::string mode;
    std::string folder;
};

// A project folder whose name holds "obj", to show that only the file's
// extension is replaced.
struct Project {
    TempDir root;
    // Members initialise in declaration order, so root exists before folder is built from it, and
    // cleans exists before the hook that appends to it.
    std::string folder = root.file("objects");
    std::vector<CleanCall> cleans;
    // The hook captures this, so the Project must stay in place while OpenProjectMesh may call it.
    CleanProjectDir clean = [this](const std::string& mode, const std::string& f) { cleans.push_back({mode, f}); };

    Project() { fs::create_directory(folder); }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // Writes tex.mtl, and tex.obj with three vertices and the given number of copies of face 1 2
    // 3, so the triangle count tells meshes apart.
    void writeTriangleObj(int triangles)
    {
        std::vector<std::array<int, 3>> faces;
        for (int i = 0; i < triangles; ++i)
            faces.push_back({1, 2, 3});
        writeFile(file("tex.mtl"), singleMaterialMtl());
        writeFile(file("tex.obj"), objWithFaces(3, faces));
    }
};

TEST(OpenProjectMesh, PrefersTheBinaryFormWhenBothExist)
{
    Project project;
    project.writeTriangleObj(2);
    Mesh binary;
    ASSERT_TRUE(BuildFromText(binary, project.file("tex.obj")));
    binary.chunks[0].indices.resize(3); // one triangle: tells the sources apart
    ASSERT_TRUE(WriteBinary(binary, project.file("tex.msh")));

    Mesh mesh;
    // An empty path asks OpenProjectMesh to search the folder itself.
    const MeshOpening opening = OpenProjectMesh(mesh, "", project.folder, project.clean);
    EXPECT_EQ(opening.source, MeshSource::Binary);
    EXPECT_TRUE(opening.loaded);
    EXPECT_EQ(opening.path, project.file("tex.msh"));
    // builtFromText false and one triangle show that the .msh was read, not the two-triangle OBJ.
    EXPECT_EQ(mesh.triangleCount(), 1u);
    EXPECT_FALSE(mesh.builtFromText);
    EXPECT_TRUE(project.cleans.empty());
}

TEST(OpenProjectMesh, BuildsFromTextThenWritesTheBinaryFormAndCleansUp)
{
    Project project;
    project.writeTriangleObj(2);
    Mesh mesh;
    const MeshOpening opening = OpenProjectMesh(mesh, "", project.folder, project.clean);
    EXPECT_EQ(opening.source, MeshSource::Text);
    EXPECT_TRUE(opening.loaded);
    EXPECT_TRUE(opening.binaryWritten);
    EXPECT_TRUE(mesh.builtFromText);
    ASSERT_EQ(project.cleans.size(), 1u);
    EXPECT_EQ(project.cleans[0].mode, "AFTER_OPEN");
    EXPECT_EQ(project.cleans[0].folder, project.folder);

    Mesh cached;
    ASSERT_TRUE(ReadBinary(cached, project.file("tex.msh")));
    // The cache written during opening must read back to chunks equal to the ones just built.
    EXPECT_EQ(cached.chunks, mesh.chunks);
}

TEST(OpenProjectMesh, ABadTextMeshWritesNothingAndCleansNothing)
{
    Project project;
    writeFile(project.file("tex.obj"), "v 0 0 0\nf 1 1 1\n"); // face before usemtl
    Mesh mesh;
    const MeshOpening opening = OpenProjectMesh(mesh, "", project.folder, project.clean);
    EXPECT_EQ(opening.source, MeshSource::Text);
    EXPECT_FALSE(opening.loaded);
    // When the build fails, nothing half-built reaches the cache and cleanup is skipped.
    EXPECT_FALSE(fs::exists(project.file("tex.msh")));
    EXPECT_TRUE(project.cleans.empty());
}

TEST(OpenProjectMesh, AnUnreadableCacheIsRebuiltFromTheText)
{
    Project project;
    project.writeTriangleObj(2);
    // Bytes that ReadBinary does not accept; the test expects a rebuild from the OBJ and a
    // rewritten file that reads.
    writeFile(project.file("tex.msh"), "HSEM\xff\xff\xff\xff");
    Mesh mesh;
    const MeshOpening opening = OpenProjectMesh(mesh, "", project.folder, project.clean);
    EXPECT_EQ(opening.source, MeshSource::Text);
    EXPECT_TRUE(opening.loaded);
    EXPECT_EQ(mesh.triangleCount(), 2u);
    Mesh cached;
    EXPECT_TRUE(ReadBinary(cached, project.file("tex.msh")));
}

TEST(OpenProjectMesh, AGivenObjPathIsBuiltWithoutCaching)
{
    Project project;
    project.writeTriangleObj(1);
    Mesh mesh;
    // An explicit OBJ path is built directly: no .msh appears beside it and no clean call is made.
    const MeshOpening opening = OpenProjectMesh(mesh, project.file("tex.obj"), project.root.path(), project.clean);
    EXPECT_EQ(opening.source, MeshSource::Text);
    EXPECT_TRUE(opening.loaded);
    EXPECT_FALSE(fs::exists(project.file("tex.msh")));
    EXPECT_TRUE(project.cleans.empty());
}

TEST(OpenProjectMesh, NothingToLoadStillFreesThePreviousMeshAndItsTextures)
{
    Project project;
    writeFile(project.file("notes.txt"), "no mesh here");
    Mesh mesh;
    mesh.materials.resize(2);
    // Stands for a mesh loaded earlier: texture id 7 on the first material, the second material
    // left at its default.
    mesh.materials[0].textureId = 7;
    mesh.chunks.resize(1);
    std::vector<int32_t> deleted;
    const MeshOpening opening = OpenProjectMesh(mesh, project.file("absent.obj"), project.folder, project.clean,
                                                [&](int32_t id) { deleted.push_back(id); });
    EXPECT_EQ(opening.source, MeshSource::None);
    EXPECT_FALSE(opening.loaded);
    EXPECT_TRUE(mesh.chunks.empty() && mesh.materials.empty());
    // Only id 7 reaches the delete callback; the second material's default id is not passed.
    EXPECT_EQ(deleted, (std::vector<int32_t>{7}));
}

} // namespace
} // namespace tamblin::engine
