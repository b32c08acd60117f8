/*
 * Builds meshes on a regular (u, v) grid: parametricGrid lays out vertices and triangles, and
 * lathe, tube, relief and deformedSphere each supply only the placement of a grid point, so every
 * surface shares one topology and uses (u, v) directly as its texture coordinate.
 */
#include "Engine/samplegen/Surfaces.h"

#include <cmath>
#include <numbers>

namespace tamblin::samplegen {
namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalized(const Vec3& a)
{
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A zero-length vector falls back to +y instead of dividing by zero.
    return length > 0 ? Vec3{a[0] / length, a[1] / length, a[2] / length} : Vec3{0, 1, 0};
}

} // namespace

SurfaceMesh parametricGrid(int columns, int rows, const std::function<Vec3(float u, float v)>& place)
{
    SurfaceMesh mesh;
    // Row by row, so vertex (c, r) sits at r * (columns + 1) + c; the extra column repeats u = 1
    // at the seam so the texture does not wrap back to u = 0 inside a triangle.
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            const float u = float(c) / float(columns), v = float(r) / float(rows);
            mesh.positions.push_back(place(u, v));
            mesh.texcoords.push_back({u, v});
        }
    }
    const auto at = [&](int c, int r) { return r * (columns + 1) + c; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // Two triangles per cell with the same winding, giving 2 * columns * rows; with
            // columns = 2, cell (1, 1) uses vertices 4, 5, 8 and 4, 8, 7.
            mesh.triangles.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
            mesh.triangles.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
        }
    }
    return mesh;
}

SurfaceMesh lathe(int columns, int rows, const LatheProfile& profile)
{
    return parametricGrid(columns, rows, [&](float u, float v) {
        const float angle = u * kTau;
        const float r = profile.radius(v) * profile.shape(angle, v);
        // Angle 0 is +x and a quarter turn is -z; depthScale squashes only z.
        return Vec3{r * std::cos(angle), profile.height(v), -r * std::sin(angle) * profile.depthScale};
    });
}

SurfaceMesh tube(int columns, int rows, const TubeProfile& profile)
{
    return parametricGrid(columns, rows, [&](float u, float v) {
        const float step = 1e-3f;
        const Vec3 centre = profile.spine(v);
        // Central difference for the spine direction, one-sided at the ends where v ± step is
        // clamped.
        const Vec3 ahead = profile.spine(std::min(1.0f, v + step));
        const Vec3 behind = profile.spine(std::max(0.0f, v - step));
        const Vec3 along = normalized(sub(ahead, behind));
        // Frame perpendicular to the spine built against +y; a vertical spine makes the cross
        // product zero and normalized then returns +y. up is unit because side and along are unit
        // and perpendicular.
        const Vec3 side = normalized(cross(along, Vec3{0, 1, 0}));
        const Vec3 up = cross(side, along);
        const float angle = u * kTau;
        const float r = profile.radius(v) * profile.shape(angle, v);
        const float cs = std::cos(angle) * r, sn = std::sin(angle) * r;
        return Vec3{centre[0] + side[0] * cs + up[0] * sn, centre[1] + side[1] * cs + up[1] * sn,
                    centre[2] + side[2] * cs + up[2] * sn};
    });
}

SurfaceMesh relief(int columns, int rows, float width, const std::function<float(float x)>& top,
                   const std::function<float(float x, float y)>& height)
{
    return parametricGrid(columns, rows, [&](float u, float v) {
        const float x = (u - 0.5f) * width;
        // Each column is stretched to its own top(x), so the grid follows an arched outline.
        const float y = v * top(x);
        return Vec3{x, y, height(x, y)};
    });
}

SurfaceMesh deformedSphere(int columns, int rows, const std::function<float(const Vec3& direction)>& radius)
{
    return parametricGrid(columns, rows, [&](float u, float v) {
        const float angle = u * kTau;
        const float polar = v * std::numbers::pi_v<float>;
        // v = 0 is the bottom pole (0, -1, 0) and v = 1 the top, so each pole row collapses to one
        // point.
        const Vec3 direction{std::sin(polar) * std::cos(angle), -std::cos(polar), -std::sin(polar) * std::sin(angle)};
        const float r = radius(direction);
        return Vec3{direction[0] * r, direction[1] * r, direction[2] * r};
    });
}

} // namespace tamblin::samplegen
