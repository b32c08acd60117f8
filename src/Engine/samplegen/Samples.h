#pragma once

#include "Engine/samplegen/Surfaces.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace tamblin::samplegen {

using Colour = std::array<float, 3>; // 0..1

// One sample scene: its name (project name and resource prefix), its
// shape at a level of detail (1 = a few thousand triangles, each step up
// multiplies them), the texture atlas colour at (s, t) with t = 0 on the
// image's top row, and the turn of the icon's view.
struct SampleDefinition {
    std::string name;
    std::function<SurfaceMesh(int detail)> build;
    std::function<Colour(float s, float t)> paint;
    float iconYawDegrees;
};

// The ten samples, in installation order.
const std::vector<SampleDefinition>& sampleDefinitions();

} // namespace tamblin::samplegen
