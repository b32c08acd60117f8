#include "PointCloud.h"

#include <Eigen/Eigenvalues>
#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tamblin::reconstruct {

namespace {

struct Adaptor {
    const std::vector<Eigen::Vector3d>& points;
    std::size_t kdtree_get_point_count() const { return points.size(); }
    double kdtree_get_pt(std::size_t index, std::size_t dimension) const { return points[index][static_cast<int>(dimension)]; }
    template <class Box> bool kdtree_get_bbox(Box&) const { return false; }
};

using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Adaptor>, Adaptor, 3, std::size_t>;

double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

struct PointIndex::Tree {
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
    return squared.empty() ? INFINITY : std::sqrt(squared[0]);
}

double neighbourhoodRadius(const std::vector<Eigen::Vector3d>& points, std::size_t k)
{
    if (points.size() <= k) {
        return 0;
    }
    const PointIndex index(points);
    std::vector<double> radius;
    radius.reserve(points.size());
    for (const Eigen::Vector3d& point : points) {
        std::vector<double> squared;
        index.nearest(point, k + 1, &squared);
        radius.push_back(std::sqrt(squared.back()));
    }
    return median(std::move(radius));
}

std::vector<OrientedPoint> orientedPoints(const std::vector<Eigen::Vector3d>& points,
                                          const std::vector<Eigen::Vector3d>& towardCamera, std::size_t neighbours)
{
    std::vector<OrientedPoint> oriented;
    if (points.size() <= neighbours) {
        return oriented;
    }
    const PointIndex index(points);
    std::vector<std::vector<std::size_t>> near(points.size());
    std::vector<double> meanDistance(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::vector<double> squared;
        near[i] = index.nearest(points[i], neighbours + 1, &squared);
        double sum = 0;
        for (const double d2 : squared) {
            sum += std::sqrt(d2);
        }
        meanDistance[i] = sum / static_cast<double>(squared.size() - 1);
    }
    // Stray points sit far from everything: keep those within the usual
    // spread of neighbour distances.
    const double typical = median(meanDistance);
    std::vector<double> deviation(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        deviation[i] = std::abs(meanDistance[i] - typical);
    }
    const double limit = typical + 3.0 * 1.4826 * median(deviation);

    for (std::size_t i = 0; i < points.size(); ++i) {
        if (meanDistance[i] > limit) {
            continue;
        }
        Eigen::Vector3d centroid = Eigen::Vector3d::Zero();
        for (const std::size_t j : near[i]) {
            centroid += points[j];
        }
        centroid /= static_cast<double>(near[i].size());
        Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
        for (const std::size_t j : near[i]) {
            const Eigen::Vector3d d = points[j] - centroid;
            covariance += d * d.transpose();
        }
        const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(covariance);
        Eigen::Vector3d normal = solver.eigenvectors().col(0); // smallest eigenvalue first
        if (normal.dot(towardCamera[i]) < 0) {
            normal = -normal;
        }
        oriented.push_back({points[i], normal.normalized()});
    }
    return oriented;
}

} // namespace tamblin::reconstruct
