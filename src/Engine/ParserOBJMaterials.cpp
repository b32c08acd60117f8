// The MTL half of the text reader.
#include "Engine/LineScan.h"
#include "Engine/ParserOBJ.h"
#include "Engine/TextLines.h"

#include <algorithm>
#include <optional>

namespace tamblin::engine {
namespace {

// The text after a line's keyword (its first word).
std::string_view afterKeyword(std::string_view line)
{
    // Skips the first run of non-space characters and keeps the spaces after it, so "Kd 1 2 3"
    // gives " 1 2 3".
    size_t at = 0;
    while (at < line.size() && !isScanSpace(line[at]))
        ++at;
    return line.substr(at);
}

Rgba* colourFor(Material& material, char selector)
{
    switch (selector) {
    case 'd':
        return &material.diffuse;
    case 'a':
        return &material.ambient;
    case 's':
        return &material.specular;
    default:
        return nullptr;
    }
}

// Reads one line into the materials; answers whether it read well, or
// nothing for lines that are not ours.
std::optional<bool> readMaterialLine(std::string_view line, std::vector<Material>& materials, size_t& named, Material*& current,
                                     const std::string& directory)
{
    ScanValues values;
    // An empty line becomes '\0' and falls to the default case, which leaves it unclaimed.
    switch (line.empty() ? '\0' : line[0]) {
    case 'n':
        // The guard keeps `named` inside the array that the counting pass sized.
        if (scanLine(line, "%s%s", values) != 2 || named == materials.size())
            return false;
        current = &materials[named++];
        current->name = std::string(values.words[1]);
        return true;
    case 'K': {
        // Only Kd, Ka and Ks are ours; Ke, Kt and the like are skipped.
        Rgba* colour = line.size() > 1 && current ? colourFor(*current, line[1]) : nullptr;
        // A Kd, Ka or Ks line before any "newmtl" is still ours, but it has no colour, so it
        // fails.
        const bool ours = line.size() > 1 && (line[1] == 'd' || line[1] == 'a' || line[1] == 's');
        if (!ours)
            return std::nullopt;
        if (!colour || scanLine(afterKeyword(line), "%f%f%f", values) != 3)
            return false;
        std::copy_n(values.floats, 3, colour->begin());
        return true;
    }
    // Any line starting with 'N' sets the shininess from its first number.
    case 'N':
        if (!current || scanLine(afterKeyword(line), "%f", values) != 1)
            return false;
        current->shininess = values.floats[0];
        return true;
    case 'm':
        if (!current || scanLine(line, "%s%s", values) != 2)
            return false;
        // A later line starting with 'm' overwrites the path set by an earlier one.
        current->texturePath = directory + std::string(values.words[1]);
        return true;
    default:
        return std::nullopt;
    }
}

} // namespace

bool ParserOBJ::LoadMat(Mesh& mesh, const std::string& path)
{
    TextLines lines(path);
    if (!lines.isOpen()) {
        mesh.fail("Mtl : cannot open " + path);
        return false;
    }
    if (mesh.parse.directory.empty())
        mesh.parse.directory = meshDirectory(path);

    // The counting pass sizes the array once, so the fill pass never reallocates and `current`
    // stays valid.
    size_t materialCount = 0;
    bool readable = lines.forEach([&](std::string_view line) {
        materialCount += !line.empty() && line[0] == 'n';
        return true;
    });
    std::vector<Material> materials(materialCount);
    for (size_t i = 0; i < materials.size(); ++i)
        materials[i].index = int32_t(i);

    size_t named = 0;
    Material* current = nullptr;
    bool bad = false;
    readable = readable && lines.forEach([&](std::string_view line) {
        // Lines that are not ours leave `bad` unchanged, and the callback keeps the pass going to
        // the end.
        if (const auto good = readMaterialLine(line, materials, named, current, mesh.parse.directory))
            bad = !*good;
        return true;
    });
    // On failure the mesh keeps its earlier material array.
    if (!readable || bad) {
        mesh.fail(kMaterialNotRead);
        return false;
    }
    mesh.materials = std::move(materials);
    return true;
}

} // namespace tamblin::engine
