/*
 * Cleans and orients a triangulated point cloud and measures how densely it samples a surface.
 * Both functions build a PointIndex over the points and ask for each point's k + 1 nearest,
 * because the point itself is among those found. orientedPoints scores each point by its mean
 * distance to its neighbours and drops those beyond a robust limit built from medians. For each
 * point it keeps, it takes the covariance eigenvector with the smallest eigenvalue as the normal
 * and flips it toward towardCamera[i].
 */
#include "PointCloud.h"

#include <Eigen/Eigenvalues>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tamblin::reconstruct {

namespace {

// Answers the upper middle for an even count, not the mean of the two middles: for {3, 1, 2, 5},
// nth_element puts 3 at index 2. The vector is taken by value because nth_element reorders it.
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

double neighbourhoodRadius(const std::vector<Eigen::Vector3d>& points, std::size_t k)
{
    // With k or fewer points there is no k-th other point, so the radius is 0.
    if (points.size() <= k) {
        return 0;
    }
    const PointIndex index(points);
    std::vector<double> radius;
    radius.reserve(points.size());
    for (const Eigen::Vector3d& point : points) {
        std::vector<double> squared;
        index.nearest(point, k + 1, &squared);
        // The last squared distance belongs to the k-th other point, because the query point
        // itself is among the k + 1 found.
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
        // Divides by the k neighbours found beside the point itself, whose own zero distance adds
        // nothing to sum.
        meanDistance[i] = sum / static_cast<double>(squared.size() - 1);
    }
    // Stray points sit far from everything: keep those within the usual
    // spread of neighbour distances.
    const double typical = median(meanDistance);
    std::vector<double> deviation(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        deviation[i] = std::abs(meanDistance[i] - typical);
    }
    // Median plus three median absolute deviations, scaled by 1.4826 so the MAD matches a standard
    // deviation for normal data. Example: typical 0.10 and MAD 0.02 give a limit of 0.10 + 3 ×
    // 1.4826 × 0.02 ≈ 0.189.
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
        // The eigenvector's sign is arbitrary, so it is flipped onto the side of the cameras.
        if (normal.dot(towardCamera[i]) < 0) {
            normal = -normal;
        }
        oriented.push_back({points[i], normal.normalized()});
    }
    return oriented;
}

} // namespace tamblin::reconstruct
