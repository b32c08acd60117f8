// Scenes exported for other programs: every sample as binary glTF, checked by
// the Khronos validator and read back by tinygltf; the zipped OBJ read back
// by our own mesh reader; a project still in its downloaded text form.
#include "Engine/export/SceneExport.h"
#include "Engine/MeshChunking.h"
#include "Engine/MeshSource.h"
#include "Engine/SampleScene.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <tiny_gltf.h>

#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;
using tamblin::test::readFile;
using tamblin::test::TempDir;
using tamblin::test::writeFile;

// The same ten samples as the installed-scene test; each is exported as GLB and validated.
const char* const kSamples[] = {"BestTrex",     "HumanSkull",  "statueSample",   "humanoidStatue", "bustSample",
                                "brontosaurus", "museumPiece", "portraitSample", "guanyin",        "churchDoor"};

// Creates a folder named after the sample and installs the sample into it; the check is EXPECT, so
// the folder is returned even if staging fails.
std::string stagedSample(const TempDir& dir, const std::string& name)
{
    const std::string folder = dir.file(name);
    fs::create_directory(folder);
    EXPECT_TRUE(StageSampleScene(TAMBLIN_RESOURCE_DIR, name, folder)) << name;
    return folder;
}

// Reads the project's own mesh as the reference that each export is compared against.
Mesh sourceMesh(const std::string& folder)
{
    Mesh mesh;
    EXPECT_TRUE(ReadProjectMesh(mesh, folder).loaded) << folder;
    return mesh;
}

std::optional<ExportSummary> exportTo(const std::string& folder, const std::string& out, ExportFormat format)
{
    std::string error;
    // The scene name is the project folder's last component, no progress callback is given, and
    // any error text is printed with a failed check.
    auto summary = ExportProjectScene({folder, out, format, fs::path(folder).filename().string()}, {}, &error);
    EXPECT_TRUE(summary) << error;
    return summary;
}

// The validator's verdict over the files, with its report for the failure message.
int validate(const std::vector<std::string>& files, std::string& report)
{
    const TempDir dir;
    // The validator is a Node script in the source tree, run once over every file, each path
    // wrapped in single quotes.
    std::string command = "node '" TAMBLIN_SOURCE_DIR "/tools/gltf-validator/validate.js'";
    for (const std::string& file : files)
        command += " '" + file + "'";
    // Both output streams go into a report file in a separate temporary folder; the shell status
    // is returned, and 0 means every file passed.
    const int status = tamblin::test::runShell(command + " > '" + dir.file("report") + "' 2>&1");
    report = readFile(dir.file("report"));
    return status;
}

// Copies accessor.count × components values from the buffer as one packed block starting at the
// buffer view's offset plus the accessor's offset; T must match the accessor's component type
// (uint16_t for indices, float for the rest here).
template <typename T> std::vector<T> accessorValues(const tinygltf::Model& model, int index)
{
    const tinygltf::Accessor& accessor = model.accessors.at(size_t(index));
    const tinygltf::BufferView& view = model.bufferViews.at(size_t(accessor.bufferView));
    const size_t components = size_t(tinygltf::GetNumComponentsInType(uint32_t(accessor.type)));
    const unsigned char* start = model.buffers.at(size_t(view.buffer)).data.data() + view.byteOffset + accessor.byteOffset;
    std::vector<T> values(accessor.count * components);
    std::memcpy(values.data(), start, values.size() * sizeof(T));
    return values;
}

// Turns the entry's path name into a std::string.
std::string entryName(archive_entry* entry) { return archive_entry_pathname(entry); }

// Unpacks a zip into the folder; answers the entry names in archive order.
std::vector<std::string> unzip(const std::string& zipPath, const std::string& folder)
{
    std::vector<std::string> names;
    // The archive is freed by archive_read_free on every path out of this function, including the
    // early return.
    const std::unique_ptr<archive, decltype(&archive_read_free)> zip(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(zip.get());
    // The file is read in 64 KiB blocks; if it cannot be opened the empty name list is returned,
    // which then fails the caller's entry-count check.
    if (archive_read_open_filename(zip.get(), zipPath.c_str(), 1 << 16) != ARCHIVE_OK)
        return names;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(zip.get(), &entry) == ARCHIVE_OK) {
        // Each entry is read in a single call into a buffer of the size its header declares, and
        // the read must fill that buffer completely.
        std::string content(size_t(archive_entry_size(entry)), '\0');
        EXPECT_EQ(archive_read_data(zip.get(), content.data(), content.size()), la_ssize_t(content.size()));
        names.push_back(entryName(entry));
        writeFile(folder + "/" + names.back(), content);
    }
    return names;
}

TEST(SceneExport, EverySampleAsGlbPassesTheValidatorAndReadsBackLikeItsMesh)
{
    TempDir dir;
    // Every GLB is kept so that the validator can be run once over all of them after the loop.
    std::vector<std::string> files;
    for (const char* sample : kSamples) {
        SCOPED_TRACE(sample);
        const std::string folder = stagedSample(dir, sample);
        const std::string out = dir.file(std::string(sample) + ".glb");
        ASSERT_TRUE(exportTo(folder, out, ExportFormat::Glb));
        files.push_back(out);

        const Mesh mesh = sourceMesh(folder);
        tinygltf::Model model;
        tinygltf::TinyGLTF reader;
        std::string error;
        std::string warning;
        ASSERT_TRUE(reader.LoadBinaryFromFile(&model, &error, &warning, out)) << error;
        ASSERT_EQ(model.meshes.size(), 1u);
        const auto& primitives = model.meshes[0].primitives;
        // One glTF primitive per mesh chunk, in the same order, each keeping its chunk's material
        // index.
        ASSERT_EQ(primitives.size(), mesh.chunks.size());
        size_t triangles = 0;
        size_t vertices = 0;
        for (size_t c = 0; c < primitives.size(); ++c) {
            const MeshChunk& chunk = mesh.chunks[c];
            const tinygltf::Primitive& primitive = primitives[c];
            EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
            EXPECT_EQ(primitive.material, int(chunk.materialIndex));
            // Indices stay 16-bit and texture coordinates pass through unchanged.
            EXPECT_EQ(accessorValues<uint16_t>(model, primitive.indices), chunk.indices);
            EXPECT_EQ(accessorValues<float>(model, primitive.attributes.at("TEXCOORD_0")), chunk.texcoords);
            // Standing on y instead of z: (x, y, z) becomes (x, z, -y).
            const std::vector<float> positions = accessorValues<float>(model, primitive.attributes.at("POSITION"));
            ASSERT_EQ(positions.size(), chunk.positions.size());
            for (size_t v = 0; v < positions.size(); v += 3) {
                ASSERT_EQ(positions[v], chunk.positions[v]);
                ASSERT_EQ(positions[v + 1], chunk.positions[v + 2]);
                // A chunk position (1, 2, 3) must read back as (1, 3, -2).
                ASSERT_EQ(positions[v + 2], -chunk.positions[v + 1]);
            }
            // Adding up triangles and vertices over all primitives must give the source mesh's
            // totals.
            triangles += model.accessors.at(size_t(primitive.indices)).count / 3;
            vertices += model.accessors.at(size_t(primitive.attributes.at("POSITION"))).count;
        }
        EXPECT_EQ(triangles, mesh.triangleCount());
        EXPECT_EQ(vertices, mesh.vertexCount());

        // The single texture is embedded at its source pixel size as JPEG, and the single material
        // uses it as its base colour.
        ASSERT_EQ(model.images.size(), 1u);
        const QSize source = QImageReader(QString::fromStdString(folder + "/tex_0.jpg")).size();
        EXPECT_EQ(model.images[0].width, source.width());
        EXPECT_EQ(model.images[0].height, source.height());
        EXPECT_EQ(model.images[0].mimeType, "image/jpeg");
        ASSERT_EQ(model.materials.size(), 1u);
        EXPECT_EQ(model.materials[0].pbrMetallicRoughness.baseColorTexture.index, 0);
    }
    std::string report;
    EXPECT_EQ(validate(files, report), 0) << report;
}

// A downloaded project before its first opening: OBJ text, two materials, a
// group large enough for two chunks.
std::string writeTextProject(const TempDir& dir)
{
    const std::string folder = dir.file("downloaded");
    fs::create_directory(folder);
    std::string obj = "mtllib tex.mtl\n";
    // 70,200 vertices: positions on a grid 97 wide with z cycling through 0–12, and texture
    // coordinates repeating every 100 and 7.
    const size_t vertices = 70200;
    for (size_t k = 0; k < vertices; ++k)
        obj += "v " + std::to_string(k % 97) + " " + std::to_string(k / 97) + " " + std::to_string(k % 13) + "\n";
    for (size_t k = 0; k < vertices; ++k)
        obj += "vt " + std::to_string(float(k % 100) / 100) + " " + std::to_string(float(k % 7) / 7) + "\n";
    obj += "usemtl skin\n";
    // k = 1, 4, ..., 70198 gives 23,400 textured triangles that each use three fresh vertices;
    // 70,200 vertices exceed the 65,536 a 16-bit index can reach, so "skin" needs two chunks.
    for (size_t k = 1; k + 2 <= vertices; k += 3)
        obj += "f " + std::to_string(k) + "/" + std::to_string(k) + " " + std::to_string(k + 1) + "/" + std::to_string(k + 1)
            + " " + std::to_string(k + 2) + "/" + std::to_string(k + 2) + "\n";
    // Two untextured triangles for "base" make the third chunk.
    obj += "usemtl base\nf 1 5 9\nf 2 6 10\n";
    writeFile(folder + "/tex.obj", obj);
    // "skin" has a diffuse colour, shininess 3 and tex_0.jpg; "base" has a diffuse colour and
    // tex_1.jpg.
    writeFile(folder + "/tex.mtl",
              "newmtl skin\nKd 0.5 0.6 0.7\nNs 3\nmap_Kd tex_0.jpg\n"
              "newmtl base\nKd 0.1 0.2 0.3\nmap_Kd tex_1.jpg\n");
    // The two textures come from different samples, so they are different images.
    fs::copy_file(std::string(TAMBLIN_RESOURCE_DIR) + "/BestTrex_tex_0.jpg", folder + "/tex_0.jpg");
    fs::copy_file(std::string(TAMBLIN_RESOURCE_DIR) + "/guanyin_tex_0.jpg", folder + "/tex_1.jpg");
    return folder;
}

// Each entry is listed as "name:size" and sorted, so a new, missing or resized file shows up as a
// difference.
std::vector<std::string> folderListing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string() + ":" + std::to_string(entry.file_size()));
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the chunks that use one material, in mesh order, so chunks can be compared material by
// material.
std::vector<MeshChunk> chunksOf(const Mesh& mesh, size_t material)
{
    std::vector<MeshChunk> chunks;
    for (const MeshChunk& chunk : mesh.chunks)
        if (chunk.materialIndex == material)
            chunks.push_back(chunk);
    return chunks;
}

TEST(SceneExport, ZippedObjReadsBackThroughOurReaderWithTheSameMesh)
{
    TempDir dir;
    std::vector<std::string> projects{writeTextProject(dir)};
    for (const char* sample : {"BestTrex", "churchDoor"})
        projects.push_back(stagedSample(dir, sample));
    for (const std::string& folder : projects) {
        SCOPED_TRACE(folder);
        // The listing taken before the export is compared with the one taken after it.
        const std::vector<std::string> before = folderListing(folder);
        const std::string out = dir.file("scene.zip");
        ASSERT_TRUE(exportTo(folder, out, ExportFormat::ObjZip));
        // The project is read, never rewritten (no cache, no clean-up).
        EXPECT_EQ(folderListing(folder), before);

        const Mesh source = sourceMesh(folder);
        const std::string unpacked = dir.file("unpacked");
        // The unpack folder is emptied for each project, so no file from an earlier project can be
        // read back.
        fs::remove_all(unpacked);
        fs::create_directory(unpacked);
        const std::vector<std::string> entries = unzip(out, unpacked);
        ASSERT_GE(entries.size(), 3u);
        // The archive holds the OBJ first and the material file second; the texture files follow.
        EXPECT_EQ(entries[0], "tex.obj");
        EXPECT_EQ(entries[1], "tex.mtl");

        Mesh reread;
        // The unpacked OBJ is rebuilt with the same reader the viewer uses for text projects, and
        // its failures are printed if it does not load.
        ASSERT_TRUE(BuildFromText(reread, unpacked + "/tex.obj")) << ::testing::PrintToString(reread.failures);
        EXPECT_EQ(reread.triangleCount(), source.triangleCount());
        EXPECT_EQ(reread.vertexCount(), source.vertexCount());
        EXPECT_EQ(reread.chunks.size(), source.chunks.size());
        ASSERT_EQ(reread.materialCount(), source.materialCount());
        for (size_t m = 0; m < source.materialCount(); ++m) {
            EXPECT_EQ(reread.material(m).diffuse, source.material(m).diffuse);
            EXPECT_EQ(reread.material(m).shininess, source.material(m).shininess);
            // Each texture travels as the very file the project has.
            const std::string original = fs::path(source.material(m).texturePath).filename().string();
            // The comparison is byte for byte between the archived texture and the project file of
            // the same name.
            EXPECT_EQ(readFile(reread.material(m).texturePath), readFile(folder + "/" + original)) << m;
        }
        // The same chunks material by material (our reader orders the
        // groups by their last first use, so only the order across
        // materials may differ).
        for (size_t m = 0; m < source.materialCount(); ++m)
            EXPECT_EQ(chunksOf(reread, m), chunksOf(source, m)) << "material " << m;
    }
}

TEST(SceneExport, DownloadedTextProjectAsGlbKeepsChunksMaterialsAndTextures)
{
    TempDir dir;
    const std::string folder = writeTextProject(dir);
    const std::string out = dir.file("downloaded.glb");
    std::vector<std::string> steps;
    std::string error;
    const auto summary = ExportProjectScene(
        {folder, out, ExportFormat::Glb, "downloaded"},
        [&](const std::string& step, size_t done, size_t total) {
            steps.push_back(step + " " + std::to_string(done) + "/" + std::to_string(total));
        },
        &error);
    ASSERT_TRUE(summary) << error;
    // Progress moves chunk by chunk and ends once the file is in place.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"reading 0/1", "reading 1/1", "encoding 1/3", "encoding 2/3", "encoding 3/3",
                                        "writing 0/1", "writing 1/1"}));
    EXPECT_EQ(summary->chunks, 3u);
    EXPECT_EQ(summary->textures, 2u);
    // The export from a text project must not leave a binary cache behind in the project.
    EXPECT_FALSE(fs::exists(folder + "/tex.msh"));

    tinygltf::Model model;
    tinygltf::TinyGLTF reader;
    std::string warning;
    ASSERT_TRUE(reader.LoadBinaryFromFile(&model, &error, &warning, out)) << error;
    ASSERT_EQ(model.meshes.at(0).primitives.size(), 3u);
    ASSERT_EQ(model.materials.size(), 2u);
    // Materials keep their order in the material file.
    EXPECT_EQ(model.materials[0].name, "skin");
    EXPECT_EQ(model.materials[1].name, "base");
    ASSERT_EQ(model.images.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const QSize source = QImageReader(QString::fromStdString(folder + "/tex_" + std::to_string(i) + ".jpg")).size();
        EXPECT_EQ(model.images[i].width, source.width()) << i;
        // Each image keeps its source width, and material i uses image i.
        EXPECT_EQ(model.materials[i].pbrMetallicRoughness.baseColorTexture.index, int(i));
    }
    std::string report;
    EXPECT_EQ(validate({out}, report), 0) << report;
}

TEST(SceneExport, TexturesOutsideTheProjectFolderStayOut)
{
    TempDir dir;
    const std::string folder = writeTextProject(dir);
    // A picture of the person's own beside the project, which a crafted
    // material file names; the second material's texture is plainly gone.
    fs::copy_file(folder + "/tex_0.jpg", dir.file("private.jpg"));
    // "skin" names the picture through "..", "base" names it by its absolute path, and tex_1.jpg
    // is removed, so neither material has a texture inside the folder.
    writeFile(folder + "/tex.mtl", "newmtl skin\nmap_Kd ../private.jpg\nnewmtl base\nmap_Kd " + dir.file("private.jpg") + "\n");
    fs::remove(folder + "/tex_1.jpg");
    for (const ExportFormat format : {ExportFormat::Glb, ExportFormat::ObjZip}) {
        const std::string out = dir.file(format == ExportFormat::Glb ? "scene.glb" : "scene.zip");
        const auto summary = exportTo(folder, out, format);
        ASSERT_TRUE(summary);
        // Both formats are expected to succeed with no texture and one warning per material.
        EXPECT_EQ(summary->textures, 0u);
        ASSERT_EQ(summary->warnings.size(), 2u);
        EXPECT_NE(summary->warnings[0].find("outside the project folder"), std::string::npos) << summary->warnings[0];
        // No byte of the picture is in the file.
        EXPECT_EQ(readFile(out).find(readFile(dir.file("private.jpg")).substr(0, 4096)), std::string::npos);
    }
}

TEST(SceneExport, FormatFollowsTheNameOrTheChoice)
{
    EXPECT_EQ(ExportFormatOfPath("a/t.glb"), ExportFormat::Glb);
    // Extensions match regardless of letter case.
    EXPECT_EQ(ExportFormatOfPath("T.GLB"), ExportFormat::Glb);
    EXPECT_EQ(ExportFormatOfPath("scene.zip"), ExportFormat::ObjZip);
    EXPECT_EQ(ExportFormatOfPath("scene.obj"), std::nullopt);
    // A bare "glb" has no extension, so no format is found for it.
    EXPECT_EQ(ExportFormatOfPath("glb"), std::nullopt);
    // The named choice accepts "obj" and "glb" only; "obj" selects the zipped OBJ.
    EXPECT_EQ(ExportFormatNamed("obj"), ExportFormat::ObjZip);
    EXPECT_EQ(ExportFormatNamed("glb"), ExportFormat::Glb);
    EXPECT_EQ(ExportFormatNamed("gltf"), std::nullopt);
}

} // namespace
} // namespace tamblin::engine
