/*
 * Reads a sparse model that the mapper wrote as text, and gives the projection and levelling used
 * on it. readSparseModel reads cameras.txt first, because each pose line in images.txt names a
 * camera whose intrinsics are copied into its View. It then maps image ids to view indices, so the
 * tracks in points3D.txt become indices into model.views. View::project applies the pose, the
 * pinhole division and the single radial term. uprightTurn turns the summed photo up direction to
 * +z.
 */
#include "SparseModel.h"

#include <Eigen/Geometry>

#include <fstream>
#include <map>
#include <sstream>

namespace tamblin::reconstruct {

Eigen::Matrix3d uprightTurn(const std::vector<View>& views)
{
    Eigen::Vector3d up = Eigen::Vector3d::Zero();
    for (const View& view : views) {
        // Image rows grow downward: the camera's -y axis, in the world.
        up -= view.rotation.transpose() * Eigen::Vector3d::UnitY();
    }
    // When the up directions cancel out, there is no direction to level to, and the model is left
    // as it is.
    if (up.norm() < 1e-9) {
        return Eigen::Matrix3d::Identity();
    }
    // FromTwoVectors gives the shortest turn that takes the summed up to +z; the sum need not be
    // unit length.
    return Eigen::Quaterniond::FromTwoVectors(up, Eigen::Vector3d::UnitZ()).toRotationMatrix();
}

Eigen::Vector2d View::project(const Eigen::Vector3d& world, double* depth) const
{
    const Eigen::Vector3d local = rotation * world + translation;
    if (depth != nullptr) {
        *depth = local.z();
    }
    // Points at or behind the camera give depth ≤ 0 and a pixel that means nothing, so callers
    // that care pass depth and check it.
    const double x = local.x() / local.z();
    const double y = local.y() / local.z();
    // Example: focal 1000, x = 0.1, y = 0 and radial 0.01 give scale 1.0001 and a pixel x of
    // 100.01 + cx.
    const double scale = 1.0 + radial * (x * x + y * y);
    return {focal * x * scale + cx, focal * y * scale + cy};
}

namespace {

// Data lines of a model text file (comments and blank lines dropped).
std::vector<std::string> dataLines(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    // A missing file sets error and yields no lines, which callers then see as an empty file.
    if (!in) {
        if (error != nullptr) {
            *error = "cannot read " + path;
        }
        return lines;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Only lines whose first character is # count as comments.
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

struct Camera {
    int width = 0;
    int height = 0;
    double focal = 0, cx = 0, cy = 0, radial = 0;
};

bool readCameras(const std::string& folder, std::map<int, Camera>& cameras, std::string* error)
{
    for (const std::string& line : dataLines(folder + "/cameras.txt", error)) {
        std::istringstream fields(line);
        int id = 0;
        std::string model;
        Camera camera;
        // Each line holds the id, the model name, width and height, then that model's parameters.
        fields >> id >> model >> camera.width >> camera.height;
        if (model == "SIMPLE_RADIAL") {
            fields >> camera.focal >> camera.cx >> camera.cy >> camera.radial;
        } else if (model == "SIMPLE_PINHOLE") {
            // A pinhole camera keeps radial = 0, so project applies no distortion.
            fields >> camera.focal >> camera.cx >> camera.cy;
        } else {
            if (error != nullptr) {
                *error = "unexpected camera model " + model;
            }
            return false;
        }
        // A short line leaves the stream failed; a non-positive focal is rejected as well.
        if (!fields || camera.focal <= 0) {
            if (error != nullptr) {
                *error = "unreadable camera line: " + line;
            }
            return false;
        }
        // A repeated id replaces the earlier camera.
        cameras[id] = camera;
    }
    // With no cameras it fails without touching error, and readSparseModel then supplies its own
    // message.
    return !cameras.empty();
}

} // namespace

bool readSparseModel(const std::string& folder, SparseModel& model, std::string* error)
{
    std::map<int, Camera> cameras;
    if (!readCameras(folder, cameras, error)) {
        if (error != nullptr && error->empty()) {
            *error = "the model has no camera";
        }
        return false;
    }
    // images.txt: a pose line, then a line of the photo's 2D points.
    const std::vector<std::string> imageLines = dataLines(folder + "/images.txt", error);
    std::map<int, int> viewOfImage;
    for (std::size_t i = 0; i < imageLines.size(); ++i) {
        std::istringstream fields(imageLines[i]);
        int imageId = 0, cameraId = 0;
        double qw, qx, qy, qz, tx, ty, tz;
        std::string name;
        if (!(fields >> imageId >> qw >> qx >> qy >> qz >> tx >> ty >> tz >> cameraId >> name)) {
            continue; // a point line (possibly empty of points)
        }
        const auto camera = cameras.find(cameraId);
        // Photos whose camera was not read are left out, and so are their entries in the tracks of
        // points3D.txt.
        if (camera == cameras.end()) {
            continue;
        }
        View view;
        view.name = name;
        view.width = camera->second.width;
        view.height = camera->second.height;
        view.focal = camera->second.focal;
        view.cx = camera->second.cx;
        view.cy = camera->second.cy;
        view.radial = camera->second.radial;
        // Normalised because the quaternion's rounded text values need not have unit length.
        view.rotation = Eigen::Quaterniond(qw, qx, qy, qz).normalized().toRotationMatrix();
        view.translation = {tx, ty, tz};
        // A view's index is its position in model.views, which is what points' tracks store.
        viewOfImage[imageId] = static_cast<int>(model.views.size());
        model.views.push_back(std::move(view));
    }
    for (const std::string& line : dataLines(folder + "/points3D.txt", error)) {
        std::istringstream fields(line);
        long id = 0;
        SparsePoint point;
        int r, g, b;
        // Each line holds the id, the position, the colour (read and dropped), the mean error,
        // then pairs of (image id, 2D point index).
        if (!(fields >> id >> point.position.x() >> point.position.y() >> point.position.z() >> r >> g >> b >> point.error)) {
            continue;
        }
        int imageId = 0, pointIndex = 0;
        while (fields >> imageId >> pointIndex) {
            const auto view = viewOfImage.find(imageId);
            // Track entries of unregistered photos are dropped, so a point can end up with fewer
            // views than the file lists.
            if (view != viewOfImage.end()) {
                point.views.push_back(view->second);
            }
        }
        model.points.push_back(std::move(point));
    }
    // This message replaces any earlier error left by a missing images.txt or points3D.txt.
    if (model.views.empty() || model.points.empty()) {
        if (error != nullptr) {
            *error = "the model has no registered photo or no point";
        }
        return false;
    }
    return true;
}

} // namespace tamblin::reconstruct
