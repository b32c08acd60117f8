/*
 * Checks that every job photo opens and is not empty, then writes a small textured cube as the
 * job's result. Progress reaches 90 percent over the photo checks. The cube is built as six
 * separate squares, each with its own four vertices and texture corners. It is written through
 * writeObjFiles into <work>/result.
 */
#include "StandInCube.h"

#include "ObjFiles.h"

#include <QColor>

#include <array>
#include <filesystem>
#include <fstream>

namespace tamblin::reconstruct {

bool writeStandInCube(const Job& job, const Progress& progress, std::string* error)
{
    for (std::size_t i = 0; i < job.photos.size(); ++i) {
        const std::string file = job.work + "/images/" + job.photos[i].file;
        std::ifstream photo(file, std::ios::binary);
        if (!photo || photo.peek() == std::ifstream::traits_type::eof()) {
            *error = "cannot read the photo " + job.photos[i].file;
            return false;
        }
        // Three photos report 30, 60 and 90; a job with no photos reports nothing here.
        progress(static_cast<int>(90 * (i + 1) / job.photos.size()), "photos");
    }
    TexturedMesh cube;
    cube.texture = QImage(64, 64, QImage::Format_RGB32);
    cube.texture.fill(QColor(200, 120, 40));
    // The top 32 rows of the 64 × 64 texture take the second colour, and the rest keep the fill.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            cube.texture.setPixelColor(x, y, QColor(40, 120, 200));
        }
    }
    // Each side its own four corners, so each has its own texture corners.
    for (int axis = 0; axis < 3; ++axis) {
        for (const float side : {-0.5f, 0.5f}) {
            const auto base = static_cast<std::uint32_t>(cube.vertices.size());
            for (const auto& [u, v] : std::array<std::pair<float, float>, 4>{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}) {
                Eigen::Vector3f corner;
                corner[axis] = side;
                // The other two coordinates follow the axis cyclically and run from −0.5 to 0.5,
                // giving a unit cube centred on the origin.
                corner[(axis + 1) % 3] = u - 0.5f;
                corner[(axis + 2) % 3] = v - 0.5f;
                cube.vertices.push_back(corner);
                cube.uvs.emplace_back(u, v);
            }
            // Faces wound outward on either side.
            if (side > 0) {
                // Corners (0,0), (1,0), (1,1) in the cyclic (axis+1, axis+2) plane give a normal
                // along +axis; the negative side reverses the order.
                cube.faces.push_back({base, base + 1, base + 2});
                cube.faces.push_back({base, base + 2, base + 3});
            } else {
                cube.faces.push_back({base, base + 2, base + 1});
                cube.faces.push_back({base, base + 3, base + 2});
            }
        }
    }
    const std::string result = job.work + "/result";
    std::error_code made;
    // The error_code overload does not throw, so the outcome rests on writeObjFiles.
    std::filesystem::create_directories(result, made);
    return writeObjFiles(result, cube, error);
}

} // namespace tamblin::reconstruct
