#pragma once

#include "SparseModel.h"
#include "TriangleMesh.h"

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace tamblin::reconstruct {

// A mesh ready for the OBJ subset the viewer reads: one texture coordinate
// per vertex (coordinate k belongs to vertex k), one texture.
struct TexturedMesh {
    std::vector<Eigen::Vector3f> vertices;
    std::vector<Eigen::Vector2f> uvs; // v = 0 at the texture's top row, as the viewer reads it
    std::vector<std::array<std::uint32_t, 3>> faces;
    QImage texture;
};

// Gives each face a photo that sees it squarely (unhidden, wholly in frame;
// few photos for the whole mesh), cuts from each used photo the part its faces cover and packs those
// parts into one texture no wider or higher than maxSide. Faces no photo
// sees are left out: the surface there is the mesher's guess, not what was
// photographed. loadPhoto answers a null image on failure.
TexturedMesh textureFromPhotos(const TriangleMesh& mesh, const std::vector<View>& views,
                               const std::function<QImage(const View&)>& loadPhoto, int maxSide);

} // namespace tamblin::reconstruct
