/*
 * Defines ten sample scenes, each pairing a mesh builder (tube, lathe, relief or deformed sphere,
 * sometimes with limbs appended) with a procedural colour function over the texture coordinates
 * (s, t). When a colour depends on the shape, the colour function repeats the builder's mapping
 * from grid parameter to position (sphereDirection, the portrait rectangle, the door's arch) or
 * calls the same helper (skullHollows, doorTop, ironBand), so painted detail lands on carved
 * detail. sampleDefinitions returns them as one table.
 */
#include "Engine/samplegen/Samples.h"

#include "Engine/samplegen/Noise.h"
#include "Engine/samplegen/Shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tamblin::samplegen {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Straight-line mix from a to b; t is clamped first, so callers may pass stretched values such as
// stains * 1.2 - 0.3 and get a at or below 0 and b at or above 1.
Colour blend(const Colour& a, const Colour& b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Colour shade(const Colour& c, float factor) { return {c[0] * factor, c[1] * factor, c[2] * factor}; }

// Vertices of part are copied after those already in into, so each of part's triangle numbers is
// shifted by the old vertex count: with 100 vertices already present, {0, 1, 2} becomes {100, 101,
// 102}.
void append(SurfaceMesh& into, const SurfaceMesh& part)
{
    const int offset = int(into.positions.size());
    into.positions.insert(into.positions.end(), part.positions.begin(), part.positions.end());
    into.texcoords.insert(into.texcoords.end(), part.texcoords.begin(), part.texcoords.end());
    for (const auto& t : part.triangles)
        into.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
}

// A turned shape of the given profile, `height` tall.
LatheProfile turned(const Curve& radius, float height, float depthScale = 1.0f)
{
    // The radius lambda holds the curve by reference, so the curve must outlive the profile; every
    // caller here passes a function-local static. Height is linear, from 0 at v = 0 to `height` at
    // v = 1.
    LatheProfile profile;
    profile.radius = [&radius](float v) { return radius(v); };
    profile.height = [height](float v) { return height * v; };
    profile.depthScale = depthScale;
    return profile;
}

// A limb: a tapering tube between two points.
SurfaceMesh limb(int detail, Vec3 from, Vec3 to, float r0, float r1)
{
    // Straight spine from `from` to `to`; the radius tapers linearly from r0 to r1 and, over the
    // last 3% of v, is scaled by sqrt((1 - v) / 0.03), so at v = 0.985 it is about 0.71 of the
    // taper and at v = 1 it is 0, closing the far end only.
    TubeProfile profile;
    profile.spine = [=](float v) {
        return Vec3{from[0] + (to[0] - from[0]) * v, from[1] + (to[1] - from[1]) * v, from[2] + (to[2] - from[2]) * v};
    };
    profile.radius = [=](float v) { return (r0 + (r1 - r0) * v) * (v > 0.97f ? std::sqrt((1 - v) / 0.03f) : 1.0f); };
    // 16 * detail segments round the limb, 12 * detail along it.
    return tube(16 * detail, 12 * detail, profile);
}

// Closes a tube's ends to a point so the creature has no holes.
float tipped(float v, float r) { return r * std::sqrt(std::clamp(std::min(v, 1 - v) / 0.02f, 0.0f, 1.0f)); }

// Body runs along x from -1.6 (tail) to 1.45 (head), lifted in two smooth steps; its radius sums
// three bumps (belly at v 0.42, chest 0.68, head 0.9) and is pinched to 0 at both ends by tipped.
SurfaceMesh trex(int detail)
{
    TubeProfile body;
    body.spine = [](float v) {
        return Vec3{-1.6f + 3.05f * v, 0.25f + 0.4f * smoothStep(0, 0.45f, v) + 0.45f * smoothStep(0.6f, 0.85f, v), 0};
    };
    body.radius = [](float v) {
        return tipped(v, 0.04f + 0.4f * bump(v, 0.42f, 0.17f) + 0.14f * bump(v, 0.68f, 0.1f) + 0.2f * bump(v, 0.9f, 0.06f));
    };
    // sin(angle) peaks a quarter turn round, which tube points along its `up` axis, so that side
    // is up to 12% fuller; the noise term roughens the skin.
    body.shape = [](float angle, float v) { return 1 + 0.12f * std::sin(angle) + 0.04f * valueNoise(angle * 3, v * 40, 0, 7); };
    SurfaceMesh mesh = tube(64 * detail, 96 * detail, body);
    // Side -1 and +1 mirror each pair in z: a leg from the hip down past y = 0, then a short arm
    // near the chest.
    for (float side : {-1.0f, 1.0f}) {
        append(mesh, limb(detail, {-0.25f, 0.55f, side * 0.25f}, {-0.05f, -0.45f, side * 0.3f}, 0.17f, 0.08f));
        append(mesh, limb(detail, {0.55f, 0.75f, side * 0.18f}, {0.75f, 0.55f, side * 0.22f}, 0.05f, 0.03f));
    }
    return mesh;
}

// Mottled greens, darkened by up to 60% in six stripes round s, then shaded by a fine scale grid;
// pow(cells, 0.3) lifts most of the grid toward 1, so only narrow seams near cells = 0 fall to
// 0.75.
Colour scales(float s, float t)
{
    const float cells = std::abs(std::sin(s * 160) * std::sin(t * 120));
    const float mottling = fractalNoise(s * 12, t * 12, 0, 11, 4);
    Colour base = blend({0.22f, 0.42f, 0.16f}, {0.55f, 0.6f, 0.25f}, mottling);
    base = blend(base, {0.12f, 0.2f, 0.08f}, 0.6f * smoothStep(0.55f, 0.75f, std::sin(s * 2 * kPi * 6) * 0.5f + 0.5f));
    return shade(base, 0.75f + 0.25f * std::pow(cells, 0.3f));
}

SurfaceMesh brontosaurus(int detail)
{
    TubeProfile body;
    body.spine = [](float v) {
        const float y = 0.55f + 0.4f * smoothStep(0, 0.4f, v) + 1.3f * smoothStep(0.55f, 0.95f, v);
        return Vec3{-2.2f + 3.9f * v, y, 0.15f * std::sin(v * 5)};
    };
    body.radius = [](float v) {
        return tipped(v, 0.04f + 0.55f * bump(v, 0.4f, 0.16f) + 0.1f * bump(v, 0.7f, 0.2f) + 0.12f * bump(v, 0.97f, 0.035f));
    };
    body.shape = [](float angle, float) { return 1 + 0.08f * std::sin(angle); };
    SurfaceMesh mesh = tube(64 * detail, 96 * detail, body);
    // Four legs: front and back at x = -0.85 and 0.05, each mirrored in z, slanting slightly
    // forward as they go down.
    for (float x : {-0.85f, 0.05f})
        for (float side : {-1.0f, 1.0f})
            append(mesh, limb(detail, {x, 0.85f, side * 0.3f}, {x + 0.05f, -0.55f, side * 0.34f}, 0.2f, 0.16f));
    return mesh;
}

// Brown mix from layered noise, multiplied by a fine stretched noise (200 across, 60 down) for
// wrinkles.
Colour hide(float s, float t)
{
    const float n = fractalNoise(s * 9, t * 9, 3, 21, 5);
    const float wrinkles = 0.85f + 0.15f * valueNoise(s * 200, t * 60, 0, 5);
    return shade(blend({0.45f, 0.32f, 0.2f}, {0.7f, 0.55f, 0.38f}, n), wrinkles);
}

// How deep the skull's eye sockets and nose opening are in a direction
// from its centre; the shape and its texture both use it.
float skullHollows(const Vec3& d)
{
    // Depth of one hollow: the angle between d and the hollow's centre c (c is normalised here; d
    // comes in unit length from both callers), fed to a bump centred on angle 0. The clamp keeps
    // rounding from pushing the cosine outside acos's domain.
    const auto dent = [&](Vec3 c, float width, float depth) {
        const float l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const float dot = (d[0] * c[0] + d[1] * c[1] + d[2] * c[2]) / l;
        return depth * bump(std::acos(std::clamp(dot, -1.0f, 1.0f)), 0, width);
    };
    // Two eye sockets mirrored in x and a narrower, shallower nose opening lower down, all on the
    // +z face.
    return dent({0.4f, 0.08f, 0.92f}, 0.2f, 0.3f) + dent({-0.4f, 0.08f, 0.92f}, 0.2f, 0.3f) + dent({0, -0.3f, 0.95f}, 0.1f, 0.2f);
}

// Same direction formula as deformedSphere uses for a vertex at (u, v), so a texel at (s, t)
// matches the point of the skull with those grid parameters.
Vec3 sphereDirection(float s, float t)
{
    const float angle = s * 2 * kPi, polar = t * kPi;
    return {std::sin(polar) * std::cos(angle), -std::cos(polar), -std::sin(polar) * std::sin(angle)};
}

SurfaceMesh skull(int detail)
{
    // Starts from a unit sphere; the back (negative z) bulges up to 18% above y = -0.6, the sides
    // narrow with x squared, and the lower part shrinks by up to 30%, less at the front.
    return deformedSphere(96 * detail, 72 * detail, [](const Vec3& d) {
        float r = 1.0f + 0.18f * std::max(0.0f, -d[2]) * std::max(0.0f, d[1] + 0.6f);
        r *= 1 - 0.12f * d[0] * d[0];
        // The edges of smoothStep are reversed, so the factor rises as y falls: y = -0.2 gives 0,
        // y = -0.55 gives 0.5, y = -0.9 gives 1.
        r *= 1 - 0.3f * smoothStep(-0.2f, -0.9f, d[1]) * (1 - 0.6f * std::max(0.0f, d[2]));
        return r - skullHollows(d);
    });
}

// Pale bone with stains, thin dark cracks where a second noise crosses 0.5, and darkening in the
// hollows: a hollow depth of 0.2 or more times 5 reaches the full dark colour.
Colour bone(float s, float t)
{
    const Vec3 d = sphereDirection(s, t);
    const float stains = fractalNoise(s * 6, t * 6, 1, 31, 4);
    const float crack = std::abs(fractalNoise(s * 14, t * 14, 2, 37, 3) - 0.5f);
    Colour c = blend({0.93f, 0.89f, 0.78f}, {0.72f, 0.63f, 0.48f}, stains * 1.2f - 0.3f);
    c = blend(c, {0.35f, 0.3f, 0.22f}, 1 - smoothStep(0, 0.015f, crack));
    c = blend(c, {0.18f, 0.14f, 0.1f}, skullHollows(d) * 5);
    // The teeth: a row of ivory blocks with dark gaps at the front.
    if (d[2] > 0.55f && std::abs(d[1] + 0.62f) < 0.06f)
        c = std::abs(std::fmod(s * 120, 1.0f) - 0.5f) < 0.4f ? Colour{0.95f, 0.93f, 0.85f} : Colour{0.2f, 0.16f, 0.1f};
    return c;
}

SurfaceMesh statue(int detail)
{
    static const Curve radius{{0, 0.0f},     {0.01f, 0.8f}, {0.12f, 0.8f},  {0.14f, 0.7f}, {0.16f, 0.52f},
                              {0.3f, 0.42f}, {0.55f, 0.3f}, {0.68f, 0.38f}, {0.76f, 0.3f}, {0.8f, 0.12f},
                              {0.84f, 0.2f}, {0.9f, 0.22f}, {0.97f, 0.14f}, {1, 0.0f}};
    LatheProfile profile = turned(radius, 3);
    profile.shape = [](float angle, float v) {
        return 1 + 0.05f * std::sin(angle * 9 + v * 20) * smoothStep(0.16f, 0.3f, v) * (1 - smoothStep(0.5f, 0.6f, v));
    };
    return lathe(96 * detail, 72 * detail, profile);
}

// Diagonal veins whose phase is warped by turbulence; the 0.25 power pushes most of |sin| toward
// white (0.0625 becomes 0.5), leaving dark only in thin lines where the sine nears zero.
Colour marble(float s, float t)
{
    const float turbulence = fractalNoise(s * 5, t * 5, 4, 41, 5);
    const float vein = std::pow(std::abs(std::sin((s * 3 + t * 7) * kPi + turbulence * 9)), 0.25f);
    return blend({0.55f, 0.55f, 0.58f}, {0.96f, 0.95f, 0.93f}, vein);
}

// Flattened front to back by 0.7. Between v 0.1 and 0.46 the radius is cut by up to 45% where
// cos(angle) is 0 (the ±z faces), leaving the ±x sides whole; near v 0.74 the ±x sides widen by up
// to 60% for shoulders.
SurfaceMesh humanoid(int detail)
{
    static const Curve radius{{0, 0.0f},      {0.01f, 0.6f},  {0.08f, 0.6f}, {0.1f, 0.32f},  {0.4f, 0.36f},
                              {0.48f, 0.38f}, {0.55f, 0.3f},  {0.7f, 0.36f}, {0.75f, 0.42f}, {0.8f, 0.12f},
                              {0.85f, 0.17f}, {0.92f, 0.18f}, {0.98f, 0.1f}, {1, 0.0f}};
    LatheProfile profile = turned(radius, 3.2f, 0.7f);
    profile.shape = [](float angle, float v) {
        const float legs = smoothStep(0.1f, 0.14f, v) * (1 - smoothStep(0.4f, 0.46f, v));
        const float shoulders = bump(v, 0.74f, 0.04f);
        const float c = std::cos(angle);
        return (1 - 0.45f * legs * (1 - std::abs(c))) * (1 + 0.6f * shoulders * c * c);
    };
    return lathe(96 * detail, 80 * detail, profile);
}

// Two bronze tones by a fine noise, then green patina where a coarser noise rises through 0.5 to
// 0.7.
Colour bronze(float s, float t)
{
    const float patina = fractalNoise(s * 8, t * 8, 5, 51, 5);
    const float polish = fractalNoise(s * 30, t * 30, 6, 53, 2);
    Colour c = blend({0.5f, 0.33f, 0.15f}, {0.75f, 0.52f, 0.25f}, polish);
    return blend(c, {0.3f, 0.58f, 0.48f}, smoothStep(0.5f, 0.7f, patina));
}

// Bust widened at the chest toward ±x. The nose bump is centred on angle 1.5π, where lathe gives x
// = 0 and z = +r * depthScale, so it stands out 25% on the +z face near v 0.8.
SurfaceMesh bust(int detail)
{
    static const Curve radius{{0, 0.0f},     {0.01f, 0.55f}, {0.1f, 0.55f}, {0.12f, 0.4f},  {0.2f, 0.45f},
                              {0.4f, 0.62f}, {0.52f, 0.5f},  {0.6f, 0.22f}, {0.66f, 0.24f}, {0.75f, 0.38f},
                              {0.86f, 0.4f}, {0.95f, 0.28f}, {1, 0.0f}};
    LatheProfile profile = turned(radius, 2.4f, 0.75f);
    profile.shape = [](float angle, float v) {
        const float c = std::cos(angle);
        const float chest = smoothStep(0.15f, 0.35f, v) * (1 - smoothStep(0.5f, 0.58f, v));
        const float nose = bump(v, 0.8f, 0.04f) * bump(angle, 1.5f * kPi, 0.12f);
        return (1 + 0.6f * chest * c * c) * (1 + 0.25f * nose);
    };
    return lathe(96 * detail, 72 * detail, profile);
}

// Horizontal strata from a sine in t warped by noise, with a fine grain noise dimming by up to
// 12%.
Colour sandstone(float s, float t)
{
    const float strata = 0.5f + 0.5f * std::sin(t * 60 + fractalNoise(s * 4, t * 4, 7, 61, 3) * 6);
    const float grain = valueNoise(s * 300, t * 300, 0, 67);
    return shade(blend({0.72f, 0.58f, 0.4f}, {0.86f, 0.74f, 0.55f}, strata), 0.88f + 0.12f * grain);
}

// No shape function, so the pot stays round; the curve ends at 0.22 rather than 0, leaving the
// mouth open while the foot closes at v = 0.
SurfaceMesh amphora(int detail)
{
    static const Curve radius{{0, 0.0f},    {0.01f, 0.3f},  {0.05f, 0.3f},  {0.1f, 0.18f},  {0.25f, 0.55f}, {0.45f, 0.75f},
                              {0.7f, 0.5f}, {0.82f, 0.22f}, {0.93f, 0.24f}, {0.96f, 0.33f}, {0.99f, 0.3f},  {1, 0.22f}};
    LatheProfile profile = turned(radius, 2.6f);
    return lathe(96 * detail, 64 * detail, profile);
}

// t * 10 splits the height into ten rows: rows 3 and 4 carry the figure frieze, row 6 a zigzag,
// row 8 is solid black, and every row starts with a thin black line (band < 0.08). For t = 0.65,
// row is 6 and band 0.5, inside the zigzag strip.
Colour terracotta(float s, float t)
{
    const Colour clay = blend({0.72f, 0.36f, 0.18f}, {0.82f, 0.46f, 0.24f}, fractalNoise(s * 10, t * 10, 8, 71, 3));
    const Colour black{0.08f, 0.06f, 0.05f};
    // Bands by height (t runs from the foot up).
    const float band = std::fmod(t * 10, 1.0f);
    const int row = int(t * 10);
    if (row == 3 || row == 4) {
        // The figure frieze: clay figures on black.
        const float x = std::fmod(s * 12, 1.0f);
        const float figure = bump(x, 0.5f, 0.12f) * smoothStep(0.05f, 0.25f, std::fmod(t * 5, 1.0f));
        return blend(black, clay, smoothStep(0.35f, 0.5f, figure + 0.2f * bump(x, 0.5f, 0.3f)));
    }
    if (row == 6 && band > 0.3f && band < 0.7f) {
        // zig runs 1 to 0 to 1 across each of 48 cells round; a texel is black where its height
        // within the strip is within 0.18 of it.
        const float zig = std::abs(std::fmod(s * 48, 1.0f) - 0.5f) * 2;
        return std::abs((band - 0.3f) / 0.4f - zig) < 0.18f ? black : clay;
    }
    if (band < 0.08f || row == 8)
        return black;
    return clay;
}

// Relief over x in [-0.8, 0.8] and y in [0, 2]: a raised frame band near the border, a
// half-ellipsoid head (0.34 by 0.46, centred at y 1.15), a nose ridge, sunken eyes and shoulders
// rising below y 0.62 and falling away toward the sides with x to the fourth power.
SurfaceMesh portrait(int detail)
{
    return relief(
        72 * detail, 96 * detail, 1.6f, [](float) { return 2.0f; },
        [](float x, float y) {
            const float edge = std::min({x + 0.8f, 0.8f - x, y, 2.0f - y});
            const float frame = 0.1f * smoothStep(0.0f, 0.04f, edge) * (1 - smoothStep(0.1f, 0.14f, edge));
            const float hx = x / 0.34f, hy = (y - 1.15f) / 0.46f;
            const float head = 0.22f * std::sqrt(std::max(0.0f, 1 - hx * hx - hy * hy));
            const float nose = 0.06f * bump(x, 0, 0.04f) * bump(y, 1.1f, 0.1f);
            const float eyes = 0.04f * (bump(x, -0.13f, 0.06f) + bump(x, 0.13f, 0.06f)) * bump(y, 1.25f, 0.04f);
            const float shoulders = 0.12f * smoothStep(0.62f, 0.2f, y) * std::max(0.0f, 1 - std::pow(x / 0.7f, 4.0f));
            return frame + head + nose - eyes + shoulders;
        });
}

// Maps (s, t) to the same x and y as the portrait relief, so the gold frame, head ellipse, eyes
// and body outline here coincide with the carved ones; hair is the head's upper part, and the
// small red strip at y 0.92 is the mouth.
Colour painting(float s, float t)
{
    const float x = (s - 0.5f) * 1.6f, y = t * 2.0f;
    const float edge = std::min({x + 0.8f, 0.8f - x, y, 2.0f - y});
    const float brush = fractalNoise(s * 40, t * 40, 9, 81, 3);
    if (edge < 0.14f)
        return shade(blend({0.55f, 0.42f, 0.12f}, {0.9f, 0.75f, 0.3f}, brush), 0.8f + edge);
    const float hx = x / 0.34f, hy = (y - 1.15f) / 0.46f;
    Colour c = blend({0.08f, 0.18f, 0.12f}, {0.2f, 0.3f, 0.2f}, y / 2 + 0.2f * brush);
    if (y < 0.62f - 0.3f * x * x)
        c = blend({0.15f, 0.12f, 0.25f}, {0.3f, 0.2f, 0.4f}, brush);
    if (hx * hx + hy * hy < 1) {
        c = blend({0.86f, 0.66f, 0.52f}, {0.95f, 0.78f, 0.64f}, brush);
        if (hy > 0.45f - 0.2f * hx * hx)
            c = blend({0.2f, 0.12f, 0.06f}, {0.35f, 0.2f, 0.1f}, brush);
        if (std::min(std::abs(x + 0.13f), std::abs(x - 0.13f)) < 0.035f && std::abs(y - 1.25f) < 0.02f)
            c = {0.15f, 0.2f, 0.3f};
        if (std::abs(x) < 0.08f && std::abs(y - 0.92f) < 0.018f)
            c = {0.7f, 0.3f, 0.3f};
    }
    return c;
}

// Below v 0.1, |cos 4 angle| gives eight petal lobes at the base; between v 0.13 and 0.7, fourteen
// robe folds spiral slightly with v.
SurfaceMesh guanyin(int detail)
{
    static const Curve radius{{0, 0.0f},      {0.01f, 0.75f}, {0.1f, 0.72f},  {0.13f, 0.42f}, {0.3f, 0.46f},
                              {0.6f, 0.36f},  {0.72f, 0.4f},  {0.79f, 0.12f}, {0.83f, 0.17f}, {0.9f, 0.19f},
                              {0.94f, 0.12f}, {0.97f, 0.1f},  {1, 0.0f}};
    LatheProfile profile = turned(radius, 3.4f, 0.8f);
    profile.shape = [](float angle, float v) {
        const float petals = (1 - smoothStep(0.08f, 0.12f, v)) * 0.14f * std::abs(std::cos(4 * angle));
        const float folds = smoothStep(0.13f, 0.2f, v) * (1 - smoothStep(0.6f, 0.7f, v)) * 0.05f * std::sin(14 * angle + 6 * v);
        return 1 + petals + folds;
    };
    return lathe(128 * detail, 80 * detail, profile);
}

// Mottled green jade with gold hems at t 0.14 and 0.7.
Colour jade(float s, float t)
{
    const float cloud = fractalNoise(s * 7, t * 7, 10, 91, 5);
    Colour c = blend({0.12f, 0.42f, 0.3f}, {0.5f, 0.78f, 0.6f}, cloud);
    const float hem = bump(t, 0.14f, 0.012f) + bump(t, 0.7f, 0.012f);
    return blend(c, {0.85f, 0.68f, 0.25f}, hem);
}

// Arched top: 2.2 at the sides, 2.9 at x = 0, and 2.2 + 0.7 * sqrt(0.75) ≈ 2.81 at x = 0.35;
// beyond |x| = 0.7 the max keeps it at 2.2.
float doorTop(float x) { return 2.2f + 0.7f * std::sqrt(std::max(0.0f, 1 - (x / 0.7f) * (x / 0.7f))); }

// Two iron straps, at heights 0.55 and 1.75.
float ironBand(float y) { return bump(y, 0.55f, 0.04f) + bump(y, 1.75f, 0.04f); }

SurfaceMesh door(int detail)
{
    return relief(84 * detail, 128 * detail, 1.4f, doorTop, [](float x, float y) {
        // Planks 0.233 wide across the 1.4 width; plank is 0 mid-plank and 1 at a seam, so grooves
        // cut only near seams and studs sit mid-plank on the straps.
        const float plank = std::abs(std::fmod(x + 0.7f, 0.233f) - 0.1165f) / 0.1165f;
        const float groove = -0.015f * smoothStep(0.9f, 1.0f, plank);
        const float stud = std::abs(std::fmod(x + 0.7f, 0.233f) - 0.1165f) < 0.025f ? 0.02f * ironBand(y) : 0;
        const float edge = std::min({x + 0.7f, 0.7f - x, y, doorTop(x) - y});
        return groove + 0.025f * ironBand(y) + stud + 0.05f * (1 - smoothStep(0.0f, 0.06f, edge));
    });
}

// Same x and y as the door relief; each plank gets its own grain offset and a hashed brightness,
// and texels within about 0.038 of a strap centre (where ironBand passes 0.4) are painted iron.
Colour oak(float s, float t)
{
    const float x = (s - 0.5f) * 1.4f;
    const float y = t * doorTop(x);
    const float plankIndex = std::floor((x + 0.7f) / 0.233f);
    const float grain = 0.5f + 0.5f * std::sin(x * 90 + fractalNoise(x * 3 + plankIndex, y * 0.6f, 12, 101, 4) * 14);
    Colour c = blend({0.32f, 0.19f, 0.09f}, {0.55f, 0.35f, 0.18f}, grain);
    c = shade(c, 0.85f + 0.15f * hashToUnit(int(plankIndex), 0, 0, 103));
    if (ironBand(y) > 0.4f)
        c = blend({0.12f, 0.12f, 0.13f}, {0.3f, 0.28f, 0.27f}, fractalNoise(s * 50, t * 50, 13, 107, 2));
    return c;
}

} // namespace

const std::vector<SampleDefinition>& sampleDefinitions()
{
    // A function-local static: built on the first call, then the same vector on every call. The
    // last field is the icon's yaw in degrees.
    static const std::vector<SampleDefinition> samples = {
        {"BestTrex", trex, scales, 40},           {"HumanSkull", skull, bone, 25},
        {"statueSample", statue, marble, 20},     {"humanoidStatue", humanoid, bronze, 30},
        {"bustSample", bust, sandstone, 35},      {"brontosaurus", brontosaurus, hide, 40},
        {"museumPiece", amphora, terracotta, 20}, {"portraitSample", portrait, painting, 15},
        {"guanyin", guanyin, jade, 25},           {"churchDoor", door, oak, 20},
    };
    return samples;
}

} // namespace tamblin::samplegen
