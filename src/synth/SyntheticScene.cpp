/*
 * Models the synthetic world as a list of textured rectangles: either the object scene, or a room
 * of floor and four walls around a box. trace finds the nearest rectangle a ray meets and turns
 * the hit into cell coordinates. shade turns those coordinates into a grey level, from noise or
 * from hashed per-cell shades blended across cell borders. visibleFrom reuses trace as an
 * occlusion test. Each shade depends on the seed and on the surface's index in m_surfaces, so
 * reordering surfaces changes the texture.
 */
#include "synth/SyntheticScene.h"

#include "synth/NoiseTexture.h"
#include "synth/ObjectScene.h"

#include <algorithm>
#include <cmath>

namespace tamblin::synth {

namespace {

using tracker::add;
using tracker::cross;
using tracker::dot;
using tracker::scale;
using tracker::sub;

// Cell size in world units: the box is seen from about 3 units and the
// walls from 4 to 14, so cells show at least some 20 working-image pixels
// wide. Smaller cells alias at the tracker's coarsest pyramid level, where
// the alternating shades then let a feature lock on a neighbouring cell.
constexpr float kBoxCell = 0.1f;
constexpr float kRoomCell = 0.5f;
// Half the box's edge: the box spans kObjectCentre ± 0.8 on every axis, so its faces are 1.6 wide
// and 16 box cells across.
constexpr float kBoxHalf = 0.8f;

std::uint32_t mix(std::uint32_t h) { return mixBits(h); }

// Cells per edge are the edge length over the cell size, rounded and at least one, so cells
// stretch slightly to fit exactly. A 14-long wall at 0.5 gets 28 cells; a 0.2 edge still gets 1.
Surface rectangle(Vec3 origin, Vec3 u, Vec3 v, float cell, std::array<float, 3> tint)
{
    const int cellsU = std::max(1, static_cast<int>(std::lround(tracker::norm(u) / cell)));
    const int cellsV = std::max(1, static_cast<int>(std::lround(tracker::norm(v) / cell)));
    return Surface{origin, u, v, cellsU, cellsV, tint};
}

// Blend weight of the next cell at position t, measured from a cell centre. It is 0 up to t =
// 0.44, rises linearly to 1 at 0.56, and is exactly one half at the border t = 0.5.
float ramp(float t) { return std::clamp((t - 0.5f) / SyntheticScene::kEdgeBlend + 0.5f, 0.0f, 1.0f); }

} // namespace

SyntheticScene::SyntheticScene(std::uint32_t seed, TextureKind texture, SceneKind scene) : m_seed(seed), m_texture(texture)
{
    if (scene == SceneKind::Object) {
        m_surfaces = objectSceneSurfaces();
        return;
    }
    // With y pointing down, the floor lies at y = 0.8, level with the box's bottom. The walls rise
    // to y = -4, so they are 4.8 tall and 14 wide.
    const float floorY = kObjectCentre[1] + kBoxHalf;
    const float top = -4.0f;
    const float left = -7.0f;
    const float right = 7.0f;
    const float near = -2.0f;
    const float far = 12.0f;
    const float height = floorY - top;
    const float width = right - left;
    const float depth = far - near;
    m_surfaces.push_back(rectangle({left, floorY, near}, {width, 0, 0}, {0, 0, depth}, kRoomCell, {0.95f, 0.9f, 0.8f}));
    m_surfaces.push_back(rectangle({left, top, far}, {width, 0, 0}, {0, height, 0}, kRoomCell, {0.8f, 0.9f, 1.0f}));
    m_surfaces.push_back(rectangle({left, top, near}, {width, 0, 0}, {0, height, 0}, kRoomCell, {1.0f, 0.85f, 0.85f}));
    m_surfaces.push_back(rectangle({left, top, near}, {0, 0, depth}, {0, height, 0}, kRoomCell, {0.85f, 1.0f, 0.85f}));
    m_surfaces.push_back(rectangle({right, top, near}, {0, 0, depth}, {0, height, 0}, kRoomCell, {1.0f, 1.0f, 0.8f}));

    // low is (-0.8, -0.8, 4.2), and its y is the box's top since y points down. The box has no
    // bottom face because it stands on the floor.
    const Vec3 low = sub(kObjectCentre, {kBoxHalf, kBoxHalf, kBoxHalf});
    const float edge = 2.0f * kBoxHalf;
    const std::array<float, 3> boxTint{1.0f, 0.75f, 0.55f};
    m_surfaces.push_back(rectangle(low, {edge, 0, 0}, {0, edge, 0}, kBoxCell, boxTint)); // front
    m_surfaces.push_back(rectangle(add(low, {0, 0, edge}), {edge, 0, 0}, {0, edge, 0}, kBoxCell, boxTint)); // back
    m_surfaces.push_back(rectangle(low, {0, 0, edge}, {0, edge, 0}, kBoxCell, boxTint)); // left
    m_surfaces.push_back(rectangle(add(low, {edge, 0, 0}), {0, 0, edge}, {0, edge, 0}, kBoxCell, boxTint)); // right
    m_surfaces.push_back(rectangle(low, {edge, 0, 0}, {0, 0, edge}, kBoxCell, {0.9f, 0.9f, 0.9f})); // top
}

// Starting at 1 and stopping before cellsU and cellsV keeps only interior corners. A 16 by 16 box
// face gives 225 points.
std::vector<Vec3> SyntheticScene::cornerPoints() const
{
    std::vector<Vec3> points;
    for (std::size_t k = 0; k < m_surfaces.size(); ++k) {
        for (int j = 1; j < m_surfaces[k].cellsV; ++j) {
            for (int i = 1; i < m_surfaces[k].cellsU; ++i) {
                points.push_back(latticePoint(k, i, j));
            }
        }
    }
    return points;
}

Vec3 SyntheticScene::latticePoint(std::size_t surface, int i, int j) const
{
    const Surface& s = m_surfaces[surface];
    return add(s.origin,
               add(scale(s.u, static_cast<float>(i) / static_cast<float>(s.cellsU)),
                   scale(s.v, static_cast<float>(j) / static_cast<float>(s.cellsV))));
}

float SyntheticScene::cellLevel(std::size_t surface, int i, int j) const
{
    // Alternately dark and bright, each cell with its own shade: every
    // corner has contrast and no two corners look alike.
    const std::uint32_t h
        = mix(static_cast<std::uint32_t>(i) * 0x9E3779B1u
              ^ mix(static_cast<std::uint32_t>(j) + 0x632BE5ABu * static_cast<std::uint32_t>(surface + 1) + m_seed));
    // amount lies in [0, 0.999], so odd-parity cells fall in 40..110 and even ones in 150..230.
    // Neighbouring cells therefore differ by at least 40 grey levels.
    const float amount = static_cast<float>(h % 1000u) / 1000.0f;
    return ((i + j) & 1) != 0 ? 40.0f + 70.0f * amount : 150.0f + 80.0f * amount;
}

float SyntheticScene::shade(std::size_t surface, float s, float t) const
{
    if (m_texture == TextureKind::Noise) {
        return noiseShade(m_seed, static_cast<std::uint32_t>(surface), s, t);
    }
    const auto level = [this, surface](int i, int j) { return cellLevel(surface, i, j); };
    // Cell centres at half-integers; blend across each cell border.
    const float u = s - 0.5f;
    const float v = t - 0.5f;
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    // At s = 2.97: u = 2.47, i = 2 and a = ramp(0.47) = 0.25, giving three quarters of cell 2 and
    // a quarter of cell 3. At s = 2.3: i = 1 and a = 1, giving cell 2 alone. Near an edge i can be
    // -1, and that outside cell weighs in only for s below 0.06.
    const float a = ramp(u - static_cast<float>(i));
    const float b = ramp(v - static_cast<float>(j));
    return (1 - a) * (1 - b) * level(i, j) + a * (1 - b) * level(i + 1, j) + (1 - a) * b * level(i, j + 1)
        + a * b * level(i + 1, j + 1);
}

std::optional<SyntheticScene::Hit> SyntheticScene::trace(const Vec3& from, const Vec3& direction) const
{
    // The nearest surface first; it is shaded once, at the end.
    std::size_t nearest = m_surfaces.size();
    float nearestDistance = 0.0f;
    float nearestS = 0.0f;
    float nearestT = 0.0f;
    for (std::size_t k = 0; k < m_surfaces.size(); ++k) {
        const Surface& surface = m_surfaces[k];
        const Vec3 normal = cross(surface.u, surface.v);
        const float facing = dot(normal, direction);
        if (facing == 0.0f) {
            continue;
        }
        // distance solves n·(from + distance·direction - origin) = 0. The normal's sign and length
        // cancel, so it is a length along the ray for a unit direction.
        const float distance = dot(normal, sub(surface.origin, from)) / facing;
        // Hits within 1e-4 of the start are rejected, so a ray leaving a surface does not hit that
        // surface again. Hits no nearer than the best so far skip the bounds test.
        if (distance <= 1e-4f || (nearest < m_surfaces.size() && distance >= nearestDistance)) {
            continue;
        }
        const Vec3 local = sub(add(from, scale(direction, distance)), surface.origin);
        // Projecting onto u and v yields rectangle coordinates only while u and v are
        // perpendicular, as in every room and box rectangle built here.
        const float s = dot(local, surface.u) / dot(surface.u, surface.u);
        const float t = dot(local, surface.v) / dot(surface.v, surface.v);
        if (s < 0.0f || s > 1.0f || t < 0.0f || t > 1.0f) {
            continue;
        }
        nearest = k;
        nearestDistance = distance;
        nearestS = s;
        nearestT = t;
    }
    if (nearest == m_surfaces.size()) {
        return std::nullopt;
    }
    const Surface& hit = m_surfaces[nearest];
    return Hit{nearestDistance,
               shade(nearest, nearestS * static_cast<float>(hit.cellsU), nearestT * static_cast<float>(hit.cellsV)), hit.tint};
}

bool SyntheticScene::visibleFrom(const Vec3& centre, const Vec3& point) const
{
    const Vec3 towards = sub(point, centre);
    const float distance = tracker::norm(towards);
    const auto hit = trace(centre, scale(towards, 1.0f / distance));
    // The point counts as visible when the first hit is at most 1e-3 before it, so the surface the
    // point lies on does not hide it.
    return hit && hit->distance > distance - 1e-3f;
}

} // namespace tamblin::synth
