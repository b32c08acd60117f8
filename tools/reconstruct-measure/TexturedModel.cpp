/*
 * Turns a mesh read by the viewer's engine into flat arrays of triangles, each with texture
 * coordinates at its corners and a texture index. It also samples a texture's colour at
 * barycentric weights, moves the model by a similarity, and finds the nearest point of a triangle.
 * modelFromMesh and readTexturedModel fill the model. transform has to run before measuring so
 * that the corners lie in the truth's frame, and the weights from closestOnTriangle then feed
 * colourAt.
 */
#include "TexturedModel.h"

#include "Engine/MeshChunking.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>

namespace tamblin::measure {

Eigen::Vector3d TexturedModel::colourAt(std::size_t t, const Eigen::Vector3d& weights) const
{
    // Untextured triangles give black; measure skips them before calling this.
    if (texture[t] < 0) {
        return Eigen::Vector3d::Zero();
    }
    const QImage& image = textures[static_cast<std::size_t>(texture[t])];
    // The texture coordinates are interpolated with the same weights as the corners.
    const Eigen::Vector2d uv = weights[0] * uvs[t][0] + weights[1] * uvs[t][1] + weights[2] * uvs[t][2];
    // Bilinear between the four texel centres around the point.
    const double x = std::clamp(uv.x() * image.width() - 0.5, 0.0, image.width() - 1.0);
    // Subtracting half a texel puts the texel centres on whole numbers, and the clamp holds the
    // edges. With width 4, u = 0.5 gives x = 1.5, which blends texels 1 and 2 equally. v is used
    // unflipped because it is 0 at the top row.
    const double y = std::clamp(uv.y() * image.height() - 0.5, 0.0, image.height() - 1.0);
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    // On the last column or row, x1 or y1 repeats x0 or y0.
    const int x1 = std::min(x0 + 1, image.width() - 1);
    const int y1 = std::min(y0 + 1, image.height() - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    const auto texel = [&image](int px, int py) {
        const QRgb rgb = image.pixel(px, py);
        return Eigen::Vector3d(qRed(rgb), qGreen(rgb), qBlue(rgb));
    };
    return (1 - fy) * ((1 - fx) * texel(x0, y0) + fx * texel(x1, y0)) + fy * ((1 - fx) * texel(x0, y1) + fx * texel(x1, y1));
}

void TexturedModel::transform(const Eigen::Matrix4d& similarity)
{
    for (auto& triangle : corners) {
        for (Eigen::Vector3d& corner : triangle) {
            // Homogeneous multiply keeping the first three components; a similarity's last row is
            // 0 0 0 1, so no division is needed.
            corner = (similarity * corner.homogeneous()).head<3>();
        }
    }
}

TexturedModel modelFromMesh(const engine::Mesh& mesh)
{
    TexturedModel model;
    for (const engine::Material& material : mesh.materials) {
        // One image per material, in material order, so chunk.materialIndex indexes textures; a
        // path that fails to load leaves a null image.
        model.textures.emplace_back(QString::fromStdString(material.texturePath));
    }
    for (const engine::MeshChunk& chunk : mesh.chunks) {
        const QImage& image = model.textures[chunk.materialIndex];
        // A null image marks the chunk's triangles as untextured.
        const int texture = image.isNull() ? -1 : static_cast<int>(chunk.materialIndex);
        // Texture coordinates are used only when the chunk has one per vertex; otherwise the uvs
        // are zero and the texture is -1.
        const bool textured = chunk.texCount() == chunk.vertexCount();
        // Indices are taken three at a time; a trailing partial triangle is left out.
        for (std::size_t i = 0; i + 2 < chunk.indices.size(); i += 3) {
            std::array<Eigen::Vector3d, 3> corners;
            std::array<Eigen::Vector2d, 3> uvs;
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t v = chunk.indices[i + k];
                corners[k] = Eigen::Vector3d(chunk.positions[3 * v], chunk.positions[3 * v + 1], chunk.positions[3 * v + 2]);
                uvs[k] = textured ? Eigen::Vector2d(chunk.texcoords[2 * v], chunk.texcoords[2 * v + 1]) : Eigen::Vector2d::Zero();
            }
            model.corners.push_back(corners);
            model.uvs.push_back(uvs);
            model.texture.push_back(textured ? texture : -1);
        }
    }
    return model;
}

bool readTexturedModel(const std::string& objPath, TexturedModel& model, std::string* error)
{
    engine::Mesh mesh;
    if (!engine::BuildFromText(mesh, objPath)) {
        if (error != nullptr) {
            *error = "cannot read " + objPath + (mesh.failures.empty() ? std::string() : ": " + mesh.failures.front());
        }
        return false;
    }
    model = modelFromMesh(mesh);
    return true;
}

Eigen::Vector3d closestOnTriangle(const Eigen::Vector3d& p, const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                  const Eigen::Vector3d& c)
{
    // The regions of the triangle's corners, edges and face in turn
    // (Ericson, Real-Time Collision Detection, 5.1.5).
    const Eigen::Vector3d ab = b - a;
    const Eigen::Vector3d ac = c - a;
    const Eigen::Vector3d ap = p - a;
    const double d1 = ab.dot(ap);
    const double d2 = ac.dot(ap);
    // A point in the corner region of a gives weights (1,0,0). The tests that follow do the same
    // for b, c and the three edges, each returning weights that sum to 1.
    if (d1 <= 0 && d2 <= 0) {
        return {1, 0, 0};
    }
    const Eigen::Vector3d bp = p - b;
    const double d3 = ab.dot(bp);
    const double d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) {
        return {0, 1, 0};
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const double v = d1 / (d1 - d3);
        return {1 - v, v, 0};
    }
    const Eigen::Vector3d cp = p - c;
    const double d5 = ab.dot(cp);
    const double d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) {
        return {0, 0, 1};
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double w = d2 / (d2 - d6);
        return {1 - w, 0, w};
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return {0, 1 - w, w};
    }
    // Inside the face, the projected point's weights come from the three sub-areas va, vb and vc.
    const double denominator = 1 / (va + vb + vc);
    const double v = vb * denominator;
    const double w = vc * denominator;
    return {1 - v - w, v, w};
}

} // namespace tamblin::measure
