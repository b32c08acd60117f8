#pragma once

#include <Eigen/Core>

#include <string>
#include <vector>

namespace tamblin::reconstruct {

// A registered photo: its pinhole camera with one radial term and its pose
// (world to camera: x_cam = rotation * x_world + translation).
struct View {
    std::string name; // file name as the mapper saw it
    int width = 0;
    int height = 0;
    double focal = 0;
    double cx = 0;
    double cy = 0;
    double radial = 0;
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();

    Eigen::Vector3d centre() const { return -rotation.transpose() * translation; }
    // Pixel position (with the radial term) of a world point; the depth along
    // the view axis comes back in depth.
    Eigen::Vector2d project(const Eigen::Vector3d& world, double* depth = nullptr) const;
};

struct SparsePoint {
    Eigen::Vector3d position;
    std::vector<int> views; // indices into SparseModel::views that saw it
    double error = 0; // mean reprojection error in pixels
};

struct SparseModel {
    std::vector<View> views;
    std::vector<SparsePoint> points;
};

// The turn that makes the photos' mean up direction (the image's up, as the
// photos were held) the model's +z, the viewer's up (its home view turns +z
// to the screen's top): the mapper's frame is
// the first photo's, which leaves a model on its side as often as not.
Eigen::Matrix3d uprightTurn(const std::vector<View>& views);

// Reads cameras.txt, images.txt and points3D.txt of a model written as text.
bool readSparseModel(const std::string& folder, SparseModel& model, std::string* error);

} // namespace tamblin::reconstruct
