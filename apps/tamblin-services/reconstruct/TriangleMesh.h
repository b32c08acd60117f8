#pragma once

#include "PointCloud.h"

#include <Eigen/Core>

#include <array>
#include <string>
#include <vector>

namespace tamblin::reconstruct {

struct TriangleMesh {
    std::vector<Eigen::Vector3f> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
};

// Binary little-endian PLY of positions, normals and colours, as the Poisson mesher reads.
bool writePointsPly(const std::string& path, const std::vector<OrientedPoint>& points, std::string* error);

// A PLY mesh (ASCII or binary little-endian): vertex positions and the
// triangles of its faces (polygons fanned). Other properties are skipped.
bool readMeshPly(const std::string& path, TriangleMesh& mesh, std::string* error);

// Keeps the faces within reach of the points that support the surface
// (each corner no farther than reach from one) and drops unused vertices.
void trimToSupport(TriangleMesh& mesh, const PointIndex& support, double reach);

// Merges faces until at most maxFaces remain (quadric simplification).
void decimate(TriangleMesh& mesh, std::size_t maxFaces);

} // namespace tamblin::reconstruct
