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
    std::vector<Eigen::Vector2f> uvs; // OBJ convention: v = 0 at the image's bottom row
    std::vector<std::array<std::uint32_t, 3>> faces;
    QImage texture;
};

// Gives each face the photo that sees it most squarely (unhidden, wholly in
// frame), cuts from each used photo the part its faces cover and packs those
// parts into one texture no wider or higher than maxSide. Faces no photo
// sees get a small grey patch. loadPhoto answers a null image on failure.
TexturedMesh textureFromPhotos(const TriangleMesh& mesh, const std::vector<View>& views,
                               const std::function<QImage(const View&)>& loadPhoto, int maxSide);

} // namespace tamblin::reconstruct
