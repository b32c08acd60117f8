#pragma once

#include <array>
#include <functional>
#include <vector>

namespace tamblin::samplegen {

using Vec3 = std::array<float, 3>;

// A textured triangle mesh as the generator makes it: one (s, t) per vertex,
// triangles of 0-based vertex numbers.
struct SurfaceMesh {
    std::vector<Vec3> positions;
    std::vector<std::array<float, 2>> texcoords;
    std::vector<std::array<int, 3>> triangles;
};

// A grid of (columns + 1) x (rows + 1) vertices over the parameter square,
// placed by `place(u, v)`; the texture coordinate of a vertex is (u, v).
SurfaceMesh parametricGrid(int columns, int rows, const std::function<Vec3(float u, float v)>& place);

// Surface of revolution around the y axis: at height parameter v the
// profile gives radius and height; `shape(angle, v)` scales the radius
// (1 keeps it round).
struct LatheProfile {
    std::function<float(float v)> radius;
    std::function<float(float v)> height;
    std::function<float(float angle, float v)> shape = [](float, float) { return 1.0f; };
    float depthScale = 1.0f; // squashes the z extent (busts are flatter front to back)
};
SurfaceMesh lathe(int columns, int rows, const LatheProfile& profile);

// A tube of varying radius along a curve: a creature's body from tail to head.
struct TubeProfile {
    std::function<Vec3(float v)> spine;
    std::function<float(float v)> radius;
    std::function<float(float angle, float v)> shape = [](float, float) { return 1.0f; };
};
SurfaceMesh tube(int columns, int rows, const TubeProfile& profile);

// A relief over the rectangle [-width/2, width/2] x [0, top(x)]: the slab
// height of each point comes from `relief(x, y)`.
SurfaceMesh relief(int columns, int rows, float width, const std::function<float(float x)>& top,
                   const std::function<float(float x, float y)>& height);

// A sphere whose radius in each direction comes from `radius(direction)`.
SurfaceMesh deformedSphere(int columns, int rows, const std::function<float(const Vec3& direction)>& radius);

} // namespace tamblin::samplegen
