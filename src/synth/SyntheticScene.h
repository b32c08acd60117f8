#pragma once

#include "tracker/Linear3.h"
#include "tracker/TrackerTypes.h"

#include "synth/SequenceOptions.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tamblin::synth {

using tracker::Mat3;
using tracker::Vec3;

// Where the camera is and how it is turned (camera to world; the camera
// looks along +z with x right and y down in the image).
struct CameraPose {
    Vec3 centre{};
    Mat3 rotation{};
};

// A textured rectangle: corner `origin`, edges `u` and `v`, cut into
// cellsU x cellsV texture cells of random dark and bright shades.
struct Surface {
    Vec3 origin{};
    Vec3 u{};
    Vec3 v{};
    int cellsU = 1;
    int cellsV = 1;
    std::array<float, 3> tint{1.0f, 1.0f, 1.0f};
};

// A room (floor and four walls) around a box standing on the floor, or the
// object scene (ObjectScene.h). World axes: y points down, the box's centre
// is kObjectCentre.
class SyntheticScene {
public:
    static constexpr Vec3 kObjectCentre{0.0f, 0.0f, 5.0f};
    // Part of a cell over which a cell's shade blends into its
    // neighbour's: soft edges keep the frames free of aliasing and let
    // edges be located to a fraction of a pixel.
    static constexpr float kEdgeBlend = 0.12f;

    explicit SyntheticScene(std::uint32_t seed, TextureKind texture = TextureKind::Cells, SceneKind scene = SceneKind::Room);

    const std::vector<Surface>& surfaces() const { return m_surfaces; }

    // Interior texture-cell corners of every surface: the points where
    // four cells meet, each a strong image corner.
    std::vector<Vec3> cornerPoints() const;

    // Corner (i, j) of a surface's cell grid (0..cellsU, 0..cellsV).
    Vec3 latticePoint(std::size_t surface, int i, int j) const;

    // Grey level of cell (i, j) of a surface, the one covering cell
    // coordinates [i, i+1] x [j, j+1], away from its blended edges.
    float cellLevel(std::size_t surface, int i, int j) const;

    // Distance along the unit ray to the nearest surface, and the grey level
    // and tint seen there.
    struct Hit {
        float distance = 0.0f;
        float grey = 0.0f;
        std::array<float, 3> tint{};
    };
    std::optional<Hit> trace(const Vec3& from, const Vec3& direction) const;

    // The point is in front of nothing else as seen from the centre.
    bool visibleFrom(const Vec3& centre, const Vec3& point) const;

private:
    float shade(std::size_t surface, float s, float t) const;

    std::uint32_t m_seed;
    TextureKind m_texture;
    std::vector<Surface> m_surfaces;
};

} // namespace tamblin::synth
