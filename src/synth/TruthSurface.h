#pragma once

#include "synth/SequenceGenerator.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tamblin::synth {

// A point of the true surface, what a reconstruction is measured against:
// its unit normal (turned toward a camera that sees it) and the colour a
// noiseless frame shows there.
struct SurfaceSample {
    Vec3 position{};
    Vec3 normal{};
    std::array<std::uint8_t, 3> colour{};
};

// The spacing and reach of the samples written beside an object sequence:
// 1 cm apart (the building is 1.4 tall), over the ground 2 units around it.
constexpr float kTruthSpacing = 0.01f;
constexpr float kTruthReach = 2.0f;

// Points `spacing` apart on every surface of the scene, within `reach`
// (along x and z) of SyntheticScene::kObjectCentre, kept only where some
// frame of the sequence sees them (in frame and not hidden): what the
// photos show, so a reconstruction can be complete against it.
std::vector<SurfaceSample> seenSurfaceSamples(const SequenceGenerator& generator, float spacing, float reach);

// Binary little-endian PLY: float x, y, z, nx, ny, nz and uchar red, green, blue.
bool writeSurfacePly(const std::string& path, const std::vector<SurfaceSample>& samples, std::string* error);

} // namespace tamblin::synth
