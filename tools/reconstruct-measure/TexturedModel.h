#pragma once

#include "Engine/Mesh.h"

#include <Eigen/Core>
#include <QImage>

#include <array>
#include <string>
#include <vector>

namespace tamblin::measure {

// A reconstructed model as plain triangles: corners, texture coordinates
// (v = 0 at a texture's top row, as the viewer reads them) and the texture
// of each.
struct TexturedModel {
    std::vector<std::array<Eigen::Vector3d, 3>> corners;
    std::vector<std::array<Eigen::Vector2d, 3>> uvs;
    std::vector<int> texture; // index into textures, -1 for none
    std::vector<QImage> textures;

    // Colour (0..255 a channel) of triangle t's texture at barycentric
    // weights (a, b, c); black where it has none.
    Eigen::Vector3d colourAt(std::size_t t, const Eigen::Vector3d& weights) const;
    // Moves every corner by a 4x4 similarity.
    void transform(const Eigen::Matrix4d& similarity);
};

// The triangles of a mesh as the viewer's reader made them, with the
// textures its materials name.
TexturedModel modelFromMesh(const engine::Mesh& mesh);

// Reads an OBJ with the viewer's own reader.
bool readTexturedModel(const std::string& objPath, TexturedModel& model, std::string* error);

// The point of triangle (a, b, c) nearest to p, as barycentric weights.
Eigen::Vector3d closestOnTriangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                  const Eigen::Vector3d& c);

} // namespace tamblin::measure
