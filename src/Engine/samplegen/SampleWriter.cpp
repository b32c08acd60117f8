/*
 * Writes the sample scenes into a folder, one set of files per sample definition. For each sample
 * the procedural surface is built, converted and chunked into an engine mesh and written in
 * binary, then its texture is painted per pixel, an icon is rendered from the surface and texture,
 * and the material file and scene package are written beside them. Writing stops at the first file
 * or sample that fails.
 */
#include "Engine/samplegen/SampleWriter.h"

#include "Engine/MeshBinary.h"
#include "Engine/MeshChunking.h"
#include "Engine/samplegen/IconRender.h"
#include "Engine/samplegen/Samples.h"
#include "Engine/samplegen/ScenePackage.h"
#include "platform/AtomicFile.h"
#include "platform/Work.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace tamblin::samplegen {
namespace {

using engine::Mesh;

constexpr const char* kMaterialName = "material_0";
constexpr int kIconSide = 120;

// The mesh goes through the same chunk building as a downloaded scene.
bool buildMesh(const SampleDefinition& sample, const SurfaceMesh& surface, Mesh& mesh)
{
    for (size_t i = 0; i < surface.positions.size(); ++i) {
        // The shapes are modelled with y up and their front toward +z;
        // scenes from the reconstruction service stand on z with their front
        // toward -y, and the viewer turns them upright on that basis.
        const auto& p = surface.positions[i];
        // (x, y, z) becomes (x, -z, y): the front (0, 0, 1) ends up at (0, -1, 0) and up (0, 1, 0)
        // at (0, 0, 1).
        mesh.parse.positions.push({p[0], -p[2], p[1]});
        mesh.parse.texcoords.push(surface.texcoords[i]);
    }
    // Every triangle goes into one face group under the single material name.
    engine::FaceGroup group;
    group.name = kMaterialName;
    for (const auto& t : surface.triangles)
        group.faces.push(engine::Face{t[0], t[1], t[2]});
    group.faceCount = uint32_t(group.faces.size());
    mesh.parse.groups.push_back(std::move(group));
    engine::Material material;
    material.name = kMaterialName;
    // Where the texture was when the scene was made; the viewer finds it in
    // the project folder by its file name.
    material.texturePath = "/samples/" + sample.name + "/tex_0.jpg";
    mesh.materials.push_back(material);
    // The result depends on the chunk building, which runs here exactly as it does for a
    // downloaded scene.
    return engine::BuildChunks(mesh);
}

QImage paintTexture(const SampleDefinition& sample, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    // Each row is written by one task into its own scan line, so rows can be painted in parallel.
    platform::work::parallelFor(0, size_t(side), [&](size_t y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (int x = 0; x < side; ++x) {
            // Samples at pixel centres, so u and v stay inside (0, 1) and never reach either edge.
            const Colour c = sample.paint((float(x) + 0.5f) / float(side), (float(y) + 0.5f) / float(side));
            // Rounds and clamps to 0..255: 0.5 gives 128, and values outside 0..1 are pinned to
            // the ends.
            const auto channel = [](float v) { return std::clamp(int(std::lround(v * 255.0f)), 0, 255); };
            row[x] = qRgb(channel(c[0]), channel(c[1]), channel(c[2]));
        }
    });
    return image;
}

std::string materialText()
{
    return std::string("newmtl ") + kMaterialName + "\nKa 0.2 0.2 0.2\nKd 0.8 0.8 0.8\nKs 0 0 0\nNs 1\nmap_Kd tex_0.jpg\n";
}

bool writeSample(const SampleDefinition& sample, const std::string& folder, int detail)
{
    const std::string prefix = folder + "/" + sample.name + "_";
    const SurfaceMesh surface = sample.build(detail);
    Mesh mesh;
    if (!buildMesh(sample, surface, mesh) || !engine::WriteBinary(mesh, prefix + "tex.msh"))
        return false;
    // Detail above 1 doubles the texture side to 1024.
    const QImage texture = paintTexture(sample, detail > 1 ? 1024 : 512);
    const QImage icon = renderIcon(surface, texture, sample.iconYawDegrees, kIconSide);
    std::printf("%-16s %7zu triangles in %zu chunk(s)\n", sample.name.c_str(), mesh.triangleCount(), mesh.chunks.size());
    // The && chain stops at the first failed save or write; files already written stay in the
    // folder.
    return texture.save(QString::fromStdString(prefix + "tex_0.jpg"), "JPEG", 90)
        && icon.save(QString::fromStdString(prefix + "icon.jpg"), "JPEG", 90)
        && platform::atomic_file::write(prefix + "tex.mtl", materialText(), 0644)
        && platform::atomic_file::write(prefix + "scene.3dp", scenePackage("sample_" + sample.name, sample.name), 0644);
}

} // namespace

bool writeSamples(const std::string& folder, int detail)
{
    std::error_code error;
    // The error code keeps create_directories from throwing, and an existing folder is not an
    // error.
    std::filesystem::create_directories(folder, error);
    for (const SampleDefinition& sample : sampleDefinitions()) {
        // The first sample that fails ends the run, so later samples are not written.
        if (!writeSample(sample, folder, detail)) {
            std::fprintf(stderr, "tamblin-samplegen: cannot write the sample %s into %s\n", sample.name.c_str(), folder.c_str());
            return false;
        }
    }
    return true;
}

} // namespace tamblin::samplegen
