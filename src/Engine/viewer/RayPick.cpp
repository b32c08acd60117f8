/*
 * Finds the nearest point where a ray meets a mesh, using a bounding-volume hierarchy built once
 * in the constructor. The constructor flattens each chunk's index triplets into a corner plus two
 * edges and boxes each triangle. It then builds the nodes by median splits over a permutation, and
 * finally reorders the triangles so that each leaf is a contiguous run. nearestHit walks the nodes
 * with an explicit stack, skipping boxes that lie beyond the best hit so far. It tests leaf
 * triangles with intersectTriangle, the same test nearestHitOfEveryTriangle applies to every
 * triangle in turn.
 */
#include "Engine/viewer/RayPick.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace tamblin::engine {
namespace {

// Ranges of this many triangles or fewer become leaves; it also sizes the node reservation.
constexpr uint32_t kLeafSize = 4;

// Positions are packed three floats per vertex, so index 5 reads floats 15, 16 and 17.
Vec3 vertexAt(const MeshChunk& chunk, uint16_t index)
{
    const float* p = chunk.positions.data() + size_t(index) * 3;
    return {p[0], p[1], p[2]};
}

Vec3 minimum(const Vec3& a, const Vec3& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 maximum(const Vec3& a, const Vec3& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

// Slab test against a box; the ray's inverse direction is precomputed.
bool hitsBox(const Vec3& origin, const Vec3& inverse, const Vec3& low, const Vec3& high, float nearest)
{
    // Starting at 0 ignores box parts behind the origin; starting at `nearest` prunes boxes wholly
    // past the best hit found so far.
    float enter = 0;
    float leave = nearest;
    for (int axis = 0; axis < 3; ++axis) {
        // Ray distances to the two slab planes: an origin at x 0, direction x 1 and a box spanning
        // x 2 to 5 give 2 and 5.
        float t0 = (low[axis] - origin[axis]) * inverse[axis];
        float t1 = (high[axis] - origin[axis]) * inverse[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        // NaN (a zero direction on a box face) leaves the bounds unchanged.
        enter = t0 > enter ? t0 : enter;
        leave = t1 < leave ? t1 : leave;
        if (enter > leave)
            return false;
    }
    return true;
}

} // namespace

std::optional<float> intersectTriangle(const Ray& ray, const Vec3& v0, const Vec3& edge1, const Vec3& edge2)
{
    const Vec3 p = cross(ray.direction, edge2);
    const float determinant = dot(edge1, p);
    // The determinant is near zero when the ray runs parallel to the plane or the triangle has no
    // area.
    if (std::abs(determinant) < 1e-12f)
        return std::nullopt;
    const float inverse = 1 / determinant;
    const Vec3 s = ray.origin - v0;
    const float u = dot(s, p) * inverse;
    if (u < 0 || u > 1)
        return std::nullopt;
    const Vec3 q = cross(s, edge1);
    const float v = dot(ray.direction, q) * inverse;
    if (v < 0 || u + v > 1)
        return std::nullopt;
    const float distance = dot(edge2, q) * inverse;
    // The negated test also rejects NaN, along with hits at or behind the origin.
    if (!(distance > 0))
        return std::nullopt;
    return distance;
}

std::optional<float> nearestHitOfEveryTriangle(const Mesh& mesh, const Ray& ray)
{
    std::optional<float> nearest;
    for (const MeshChunk& chunk : mesh.chunks)
        for (size_t i = 0; i + 2 < chunk.indices.size(); i += 3) {
            const Vec3 a = vertexAt(chunk, chunk.indices[i]);
            const auto distance
                = intersectTriangle(ray, a, vertexAt(chunk, chunk.indices[i + 1]) - a, vertexAt(chunk, chunk.indices[i + 2]) - a);
            if (distance && (!nearest || *distance < *nearest))
                nearest = distance;
        }
    return nearest;
}

RayPick::RayPick(const Mesh& mesh)
{
    m_triangles.reserve(mesh.triangleCount());
    for (const MeshChunk& chunk : mesh.chunks) {
        for (size_t i = 0; i + 2 < chunk.indices.size(); i += 3) {
            const Vec3 a = vertexAt(chunk, chunk.indices[i]);
            // Storing edges rather than corners saves two subtractions per triangle on every ray.
            m_triangles.push_back({a, vertexAt(chunk, chunk.indices[i + 1]) - a, vertexAt(chunk, chunk.indices[i + 2]) - a});
        }
    }
    // With no triangles no nodes are built, and nearestHit treats an empty node list as no hit.
    if (m_triangles.empty())
        return;
    std::vector<Bounds> boxes(m_triangles.size());
    for (size_t i = 0; i < m_triangles.size(); ++i) {
        const Triangle& t = m_triangles[i];
        const Vec3 b = t.v0 + t.edge1;
        const Vec3 c = t.v0 + t.edge2;
        boxes[i] = {minimum(t.v0, minimum(b, c)), maximum(t.v0, maximum(b, c))};
    }
    // The hierarchy is built over a permutation; the triangles are put in
    // its order once at the end, so that every leaf is a contiguous run.
    std::vector<uint32_t> order(m_triangles.size());
    std::iota(order.begin(), order.end(), 0u);
    // An estimate only; the vector grows if the tree needs more nodes.
    m_nodes.reserve(2 * m_triangles.size() / kLeafSize + 1);
    build(0, uint32_t(order.size()), order, boxes);
    std::vector<Triangle> sorted(m_triangles.size());
    for (size_t i = 0; i < order.size(); ++i)
        sorted[i] = m_triangles[order[i]];
    // From here leaf ranges index m_triangles directly.
    m_triangles.swap(sorted);
}

uint32_t RayPick::build(uint32_t begin, uint32_t end, std::vector<uint32_t>& order, const std::vector<Bounds>& boxes)
{
    // The node is addressed by index, not by reference, because the recursive emplace_back calls
    // can reallocate m_nodes.
    const uint32_t index = uint32_t(m_nodes.size());
    m_nodes.emplace_back();
    constexpr float kHuge = std::numeric_limits<float>::max();
    Vec3 low{kHuge, kHuge, kHuge};
    Vec3 high = -low;
    Vec3 centreLow = low;
    Vec3 centreHigh = high;
    for (uint32_t i = begin; i < end; ++i) {
        const Bounds& box = boxes[order[i]];
        low = minimum(low, box.low);
        high = maximum(high, box.high);
        const Vec3 centre = (box.low + box.high) * 0.5f;
        centreLow = minimum(centreLow, centre);
        centreHigh = maximum(centreHigh, centre);
    }
    m_nodes[index].low = low;
    m_nodes[index].high = high;
    // Splitting happens only above kLeafSize and the mesh is non-empty, so each leaf holds at
    // least one triangle, and count 0 marks an inner node.
    if (end - begin <= kLeafSize) {
        m_nodes[index].first = begin;
        m_nodes[index].count = end - begin;
        return index;
    }
    // Split at the median box centre along the widest spread of centres.
    const Vec3 extent = centreHigh - centreLow;
    // Ties favour x, then y.
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
    // For order[0, 10) the split is 5: the children cover [0, 5) and [5, 10).
    const uint32_t split = begin + (end - begin) / 2;
    std::nth_element(order.begin() + begin, order.begin() + split, order.begin() + end, [&](uint32_t a, uint32_t b) {
        // Comparing low plus high (twice the centre) orders by centre without halving.
        return boxes[a].low[axis] + boxes[a].high[axis] < boxes[b].low[axis] + boxes[b].high[axis];
    });
    // The left subtree is built straight after its parent, so its root lands at index + 1 and
    // needs no field.
    build(begin, split, order, boxes);
    m_nodes[index].first = build(split, end, order, boxes);
    return index;
}

std::optional<float> RayPick::nearestHit(const Ray& ray) const
{
    if (m_nodes.empty())
        return std::nullopt;
    // A zero component gives an infinite inverse, which the slab test handles.
    const Vec3 inverse{1 / ray.direction.x, 1 / ray.direction.y, 1 / ray.direction.z};
    float nearest = std::numeric_limits<float>::infinity();
    bool found = false;
    uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = m_nodes[stack[--top]];
        if (!hitsBox(ray.origin, inverse, node.low, node.high, nearest))
            continue;
        if (node.count > 0) {
            for (uint32_t i = node.first; i < node.first + node.count; ++i) {
                const Triangle& t = m_triangles[i];
                if (const auto distance = intersectTriangle(ray, t.v0, t.edge1, t.edge2); distance && *distance < nearest) {
                    nearest = *distance;
                    found = true;
                }
            }
            continue;
        }
        const uint32_t self = uint32_t(&node - m_nodes.data());
        // The left child is pushed last, so it is popped first.
        stack[top++] = node.first;
        stack[top++] = self + 1;
    }
    if (!found)
        return std::nullopt;
    return nearest;
}

std::optional<Vec3> RayPick::nearestPoint(const Ray& ray) const
{
    const auto distance = nearestHit(ray);
    if (!distance)
        return std::nullopt;
    // Because the distance is in units of the direction's length, this lands on the hit itself.
    return ray.origin + ray.direction * *distance;
}

} // namespace tamblin::engine
