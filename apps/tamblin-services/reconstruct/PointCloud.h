#pragma once

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace tamblin::reconstruct {

// Nearest-neighbour queries over a fixed set of points (a k-d tree).
class PointIndex {
public:
    explicit PointIndex(const std::vector<Eigen::Vector3d>& points);
    ~PointIndex();
    PointIndex(const PointIndex&) = delete;
    PointIndex& operator=(const PointIndex&) = delete;

    // Indices of the k nearest points (the point itself included when it is
    // one of them), nearest first; squared distances in distances2.
    std::vector<std::size_t> nearest(const Eigen::Vector3d& query, std::size_t k,
                                     std::vector<double>* distances2 = nullptr) const;
    double nearestDistance(const Eigen::Vector3d& query) const;

private:
    struct Tree;
    std::unique_ptr<Tree> m_tree;
};

struct OrientedPoint {
    Eigen::Vector3d position;
    Eigen::Vector3d normal;
};

// Drops points whose neighbours are far compared with the rest (stray
// matches), fits a plane to each remaining point's neighbours and turns its
// normal toward the cameras that saw it. towardCamera[i] is the sum of unit
// directions from point i to its cameras.
std::vector<OrientedPoint> orientedPoints(const std::vector<Eigen::Vector3d>& points,
                                          const std::vector<Eigen::Vector3d>& towardCamera, std::size_t neighbours);

// Median distance from a point to its k-th nearest other point: how far
// apart the cloud samples a surface. (The nearest alone says little: a
// corner seen in many photos is often triangulated twice, almost in place.)
double neighbourhoodRadius(const std::vector<Eigen::Vector3d>& points, std::size_t k);

} // namespace tamblin::reconstruct
