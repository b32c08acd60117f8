#pragma once

#include "Engine/Mesh.h"
#include "Engine/viewer/ViewCamera.h"

#include <optional>
#include <vector>

namespace tamblin::engine {

// Finds where a ray first meets a mesh: the nearest hit in front of the
// origin over every triangle of every chunk. A bounding-volume hierarchy
// built once per mesh keeps a pick well under a millisecond on large meshes;
// the answer is the same as testing every triangle.
class RayPick {
public:
    RayPick() = default;
    explicit RayPick(const Mesh& mesh);

    // The distance along the ray (in units of the direction's length) to
    // the nearest hit with a distance above zero.
    std::optional<float> nearestHit(const Ray& ray) const;
    std::optional<Vec3> nearestPoint(const Ray& ray) const;
    size_t triangleCount() const { return m_triangles.size(); }

private:
    struct Triangle {
        Vec3 v0;
        Vec3 edge1;
        Vec3 edge2;
    };
    struct Node {
        Vec3 low;
        Vec3 high;
        // Leaves hold triangles [first, first + count); inner nodes have
        // count 0 and their children at index + 1 and `first`.
        uint32_t first = 0;
        uint32_t count = 0;
    };

    struct Bounds {
        Vec3 low;
        Vec3 high;
    };
    // Builds the node over order[begin, end) and answers its index.
    uint32_t build(uint32_t begin, uint32_t end, std::vector<uint32_t>& order, const std::vector<Bounds>& boxes);

    std::vector<Triangle> m_triangles;
    std::vector<Node> m_nodes;
};

// The same answer as RayPick by testing every triangle of every chunk: the
// reference the hierarchy is checked and measured against.
std::optional<float> nearestHitOfEveryTriangle(const Mesh& mesh, const Ray& ray);

// The ray-triangle distance (Moller-Trumbore), nothing when the ray misses
// or runs parallel to the triangle.
std::optional<float> intersectTriangle(const Ray& ray, const Vec3& v0, const Vec3& edge1, const Vec3& edge2);

} // namespace tamblin::engine
