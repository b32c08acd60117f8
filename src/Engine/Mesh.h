#pragma once

#include "Engine/FaceList.h"
#include "Engine/UninitializedVector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tamblin::engine {

using Rgba = std::array<float, 4>;
using Position = std::array<float, 3>;
using Texcoord = std::array<float, 2>;

// One newmtl entry of a material file.
struct Material {
    int32_t index = 0;
    // Empty when the material has no name (a binary record may carry none).
    std::string name;
    Rgba diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    Rgba ambient{0.2f, 0.2f, 0.2f, 1.0f};
    Rgba specular{0.0f, 0.0f, 0.0f, 1.0f};
    Rgba emission{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 1.0f;
    // Empty when the material has no texture.
    std::string texturePath;
    // The GPU texture name, -1 while none is loaded.
    int32_t textureId = -1;

    bool operator==(const Material&) const = default;
};

// The faces of one usemtl name while a text file is read.
struct FaceGroup {
    std::string name;
    int32_t materialIndex = 0;
    uint32_t faceCount = 0;
    FaceList faces;
};

// The unit of drawing: at most 65,535 vertices so that indices fit 16 bits.
struct MeshChunk {
    UninitializedVector<float> positions; // 3 per vertex
    UninitializedVector<float> texcoords; // 2 per vertex
    UninitializedVector<uint16_t> indices; // 3 per triangle
    // Position of the chunk's material in the mesh's material array.
    uint32_t materialIndex = 0;

    uint32_t vertexCount() const { return static_cast<uint32_t>(positions.size() / 3); }
    uint32_t texCount() const { return static_cast<uint32_t>(texcoords.size() / 2); }
    uint32_t indexCount() const { return static_cast<uint32_t>(indices.size()); }

    bool operator==(const MeshChunk&) const = default;
};

// What the text reader keeps for chunk building.
struct ParseState {
    // Drive and folder of the OBJ file, ending with "/" (texture and
    // material paths are made from it).
    std::string directory;
    std::string mtllib;
    BlockList<Position, 16> positions;
    BlockList<Texcoord, 16> texcoords;
    // Normals are checked and counted but not kept: nothing draws them, and
    // keeping them would cost a third more memory during a text build.
    uint32_t normalCount = 0;
    std::vector<FaceGroup> groups;

    uint32_t positionCount() const { return static_cast<uint32_t>(positions.size()); }
    uint32_t texcoordCount() const { return static_cast<uint32_t>(texcoords.size()); }
};

struct BoundingBox {
    std::array<float, 3> min{0, 0, 0};
    std::array<float, 3> max{0, 0, 0};
    bool empty = true;
};

// A textured triangle mesh as the viewer draws it. Plain data with explicit
// arrays; the loaders fill it and Free empties it.
struct Mesh {
    std::vector<Material> materials;
    std::vector<MeshChunk> chunks;
    // Set by a successful text build, cleared by a binary read.
    bool builtFromText = false;
    ParseState parse;
    // The messages of the last failed load, in the order they arose.
    std::vector<std::string> failures;

    size_t materialCount() const { return materials.size(); }
    Material& material(size_t i) { return materials.at(i); }
    const Material& material(size_t i) const { return materials.at(i); }
    const Material& materialOf(const MeshChunk& chunk) const { return materials.at(chunk.materialIndex); }
    size_t vertexCount() const;
    size_t triangleCount() const;

    // Box around every chunk position; `empty` when there is none.
    BoundingBox boundingBox() const;

    // Releases everything. Texture ids still held by materials are handed
    // to deleteTexture first, since only the renderer can delete them.
    void Free(const std::function<void(int32_t)>& deleteTexture = {});
    // Forgets the parse arrays; the chunks no longer need them.
    void FreeParseState();
    // Records a failure message and logs it.
    void fail(const std::string& message);
};

} // namespace tamblin::engine
