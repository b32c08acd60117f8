/*
 * Puts a nanoflann k-d tree over 3D points behind PointIndex, so callers see only Eigen types. The
 * tree keeps its own copy of the points, so queries do not depend on the caller's vector
 * afterwards. nearest asks the tree for k neighbours, and nearestDistance is nearest with k = 1.
 */
#include "PointIndex.h"

#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>

namespace tamblin::reconstruct {

namespace {

struct Adaptor {
    const std::vector<Eigen::Vector3d>& points;
    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::size_t index, std::size_t dimension) const { return points[index][static_cast<int>(dimension)]; }
    // Returning false makes nanoflann compute the bounding box from the points itself.
    template <class Box> bool kdtree_get_bbox(Box&) const { return false; }
};

using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Adaptor>, Adaptor, 3, std::size_t>;

} // namespace

struct PointIndex::Tree {
    // copy is declared before adaptor and tree, so it is built first; the adaptor holds a
    // reference to it.
    explicit Tree(const std::vector<Eigen::Vector3d>& points)
        : copy(points), adaptor{copy}, tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10))
    {
        tree.buildIndex();
    }
    std::vector<Eigen::Vector3d> copy;
    Adaptor adaptor;
    KdTree tree;
};

PointIndex::PointIndex(const std::vector<Eigen::Vector3d>& points) : m_tree(std::make_unique<Tree>(points)) { }
PointIndex::~PointIndex() = default;

std::vector<std::size_t> PointIndex::nearest(const Eigen::Vector3d& query, std::size_t k, std::vector<double>* distances2) const
{
    // A request larger than the point count is capped: an index of 3 points asked for 5 returns 3.
    k = std::min(k, m_tree->copy.size());
    std::vector<std::size_t> indices(k);
    std::vector<double> squared(k);
    const std::size_t found = m_tree->tree.knnSearch(query.data(), k, indices.data(), squared.data());
    indices.resize(found);
    squared.resize(found);
    if (distances2 != nullptr) {
        *distances2 = std::move(squared);
    }
    return indices;
}

double PointIndex::nearestDistance(const Eigen::Vector3d& query) const
{
    std::vector<double> squared;
    nearest(query, 1, &squared);
    // An empty index finds nothing and answers infinity.
    return squared.empty() ? INFINITY : std::sqrt(squared[0]);
}

} // namespace tamblin::reconstruct
