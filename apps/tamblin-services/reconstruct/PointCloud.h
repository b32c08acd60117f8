#pragma once

#include "PointIndex.h"

#include <Eigen/Core>

#include <vector>

namespace tamblin::reconstruct {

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
