#include "synth/ObjectScene.h"

#include <algorithm>
#include <cmath>

namespace tamblin::synth {

namespace {

using tracker::add;
using tracker::cross;
using tracker::dot;
using tracker::normalised;
using tracker::scale;

// Texture cells: the noise texture has one to four blobs per cell, a few
// pixels wide at the orbit's distance on the building, larger on the ground
// seen from farther away.
constexpr float kObjectCell = 0.1f;
constexpr float kGroundCell = 0.25f;
constexpr float kGroundY = SyntheticScene::kObjectCentre[1] + 0.8f;
constexpr float kGroundReach = 6.0f;
// Towards the sun (y points down): high, from the front left.
constexpr Vec3 kSun{-0.45f, -0.8f, -0.4f};
constexpr float kAmbient = 0.45f;

using Tint = std::array<float, 3>;

// The sun's light on a face with this outward normal, times its colour.
Tint lit(const Vec3& outward, const Tint& colour)
{
    const float light = kAmbient + (1.0f - kAmbient) * std::max(0.0f, dot(normalised(outward), normalised(kSun)));
    return {colour[0] * light, colour[1] * light, colour[2] * light};
}

Surface face(Vec3 origin, Vec3 u, Vec3 v, float cell, const Tint& colour)
{
    const int cellsU = std::max(1, static_cast<int>(std::lround(tracker::norm(u) / cell)));
    const int cellsV = std::max(1, static_cast<int>(std::lround(tracker::norm(v) / cell)));
    // u x v points out of the faces made below.
    return Surface{origin, u, v, cellsU, cellsV, lit(cross(u, v), colour)};
}

// Which sides of a block are left out (they lie against another block).
enum Side : unsigned { kNone = 0, kFront = 1, kBack = 2, kLeft = 4, kRight = 8 };

// A block standing on `base` (the middle of its bottom), `width` along its
// own x and `depth` along its own z after a turn of `yaw` degrees about the
// vertical, `height` tall: its four sides and its top (the bottom touches
// what it stands on).
void addBlock(std::vector<Surface>& surfaces, Vec3 base, float width, float depth, float height, float yaw, const Tint& sides,
              const Tint& top, unsigned omitted = kNone)
{
    const float radians = yaw * 3.14159265f / 180.0f;
    const Vec3 x = scale({std::cos(radians), 0.0f, std::sin(radians)}, width);
    const Vec3 z = scale({-std::sin(radians), 0.0f, std::cos(radians)}, depth);
    const Vec3 up{0.0f, -height, 0.0f};
    const Vec3 corner = add(base, add(scale(x, -0.5f), scale(z, -0.5f))); // front left, at the bottom
    const Vec3 frontRight = add(corner, x);
    const Vec3 backLeft = add(corner, z);
    if ((omitted & kFront) == 0) {
        surfaces.push_back(face(corner, x, up, kObjectCell, sides));
    }
    if ((omitted & kBack) == 0) {
        surfaces.push_back(face(backLeft, up, x, kObjectCell, sides));
    }
    if ((omitted & kLeft) == 0) {
        surfaces.push_back(face(corner, up, z, kObjectCell, sides));
    }
    if ((omitted & kRight) == 0) {
        surfaces.push_back(face(frontRight, z, up, kObjectCell, sides));
    }
    surfaces.push_back(face(add(corner, up), x, z, kObjectCell, top));
}

} // namespace

std::vector<Surface> objectSceneSurfaces()
{
    std::vector<Surface> surfaces;
    const Vec3 centre = SyntheticScene::kObjectCentre;
    surfaces.push_back(face({centre[0] - kGroundReach, kGroundY, centre[2] - kGroundReach}, {2 * kGroundReach, 0, 0},
                            {0, 0, 2 * kGroundReach}, kGroundCell, {0.8f, 0.9f, 0.65f}));
    const Tint walls{1.0f, 0.78f, 0.6f};
    const Tint roof{0.7f, 0.8f, 1.0f};
    // The main block, 1.2 wide, 0.8 deep and 0.8 tall, a little left of the centre.
    addBlock(surfaces, {centre[0] - 0.1f, kGroundY, centre[2]}, 1.2f, 0.8f, 0.8f, 0.0f, walls, roof);
    // The tower on its front right corner, flush with both of its sides.
    addBlock(surfaces, {centre[0] + 0.3f, kGroundY - 0.8f, centre[2] - 0.2f}, 0.4f, 0.4f, 0.6f, 0.0f, {1.0f, 0.95f, 0.6f},
             {0.95f, 0.6f, 0.6f});
    // The annex behind its left half, lower, its front against the main block.
    addBlock(surfaces, {centre[0] - 0.45f, kGroundY, centre[2] + 0.65f}, 0.5f, 0.5f, 0.4f, 0.0f, {0.75f, 0.95f, 0.75f}, roof,
             kFront);
    // A crate turned 30 degrees on the ground in front on the left.
    addBlock(surfaces, {centre[0] - 1.15f, kGroundY, centre[2] - 0.55f}, 0.4f, 0.3f, 0.3f, 30.0f, {0.9f, 0.7f, 0.95f},
             {1.0f, 1.0f, 1.0f});
    return surfaces;
}

} // namespace tamblin::synth
