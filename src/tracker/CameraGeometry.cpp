/*
 * Back-projects pixels to world rays and intersects several such rays in the least-squares sense.
 */
#include "tracker/CameraGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamblin::tracker {

Vec3 pixelRay(const CameraIntrinsics& k, const Mat3& r, float x, float y)
{
    // Undoes projectPoint's intrinsics: pixel (cx, cy) maps to (0, 0, 1) in the camera, which is
    // r's third column in world.
    return multiply(r, Vec3{(x - k.cx) / k.focal, (y - k.cy) / (k.focal * k.aspect), 1.0f});
}

std::optional<Vec3> triangulate(const CameraIntrinsics& k, std::span<const Mat3> rotations, std::span<const Vec3> centres,
                                std::span<const Point2> observations)
{
    // Entries beyond the shortest span are ignored.
    const std::size_t n = std::min({rotations.size(), centres.size(), observations.size()});
    if (n < 2) {
        return std::nullopt;
    }
    std::array<double, 9> a{};
    std::array<double, 3> b{};
    for (std::size_t v = 0; v < n; ++v) {
        const Vec3 ray = pixelRay(k, rotations[v], observations[v].x, observations[v].y);
        // With this P, (X - c)ᵀ P (X - c) is |r|² times X's squared distance from the ray, so each
        // view is weighted by its ray's squared length.
        const double length2 = dot(ray, ray);
        // P = |r|^2 I - r r^T projects onto the plane normal to the ray.
        std::array<double, 9> p{};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                p[3 * i + j] = (i == j ? length2 : 0.0) - static_cast<double>(ray[i]) * ray[j];
            }
        }
        const Vec3& c = centres[v];
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                // Summing P and P·c builds the normal equations (Σ P) X = Σ P c of that weighted
                // sum.
                a[3 * i + j] += p[3 * i + j];
                b[i] += p[3 * i + j] * c[j];
            }
        }
    }
    const auto x = solve3(a, b);
    if (!x) {
        return std::nullopt;
    }
    return Vec3{static_cast<float>((*x)[0]), static_cast<float>((*x)[1]), static_cast<float>((*x)[2])};
}

} // namespace tamblin::tracker
