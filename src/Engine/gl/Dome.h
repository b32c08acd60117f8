#pragma once

#include <cstdint>
#include <vector>

namespace tamblin::engine {

// The background sphere around the eye: radius 100, triangle strips in 18
// degree steps, grey from black below through 27 at the horizon to 54 at the
// top. Its pole is +y; the renderer turns it to stand on +z like the models.
struct Dome {
    static constexpr float kRadius = 100.0f;
    static constexpr int kStepDegrees = 18;

    // One strip per band of latitude, each (360 / 18 + 1) * 2 vertices.
    std::vector<float> positions; // 3 per vertex
    std::vector<float> normals; // 3 per vertex, outward
    std::vector<uint8_t> colours; // RGBA per vertex
    int strips = 0;
    int verticesPerStrip = 0;

    static Dome make();
};

// The grey level of the dome at a latitude in degrees (-90 to 90).
uint8_t domeGrey(float latitudeDegrees);

} // namespace tamblin::engine
