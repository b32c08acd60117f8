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

} // namespace tamblin::reconstruct
