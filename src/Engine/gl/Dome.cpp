/*
 * Builds the background dome's vertex arrays once, as triangle strips of unit-sphere points scaled
 * to the radius. Each vertex is coloured by domeGrey of its ring's latitude.
 */
#include "Engine/gl/Dome.h"

#include <cmath>

namespace tamblin::engine {
namespace {

constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;
constexpr float kHorizonGrey = 27.0f;
constexpr float kTopGrey = 54.0f;

} // namespace

// Blends from the horizon grey toward 54 above or 0 below by (|latitude|/90)^0.2, which climbs
// fast near the horizon: 0 gives 27, 90 gives 54, -90 gives 0.
uint8_t domeGrey(float latitudeDegrees)
{
    const float a = std::pow(std::abs(latitudeDegrees) / 90.0f, 0.2f);
    const float g = latitudeDegrees > 0 ? kTopGrey : 0.0f;
    return uint8_t(std::lround(a * g + (1 - a) * kHorizonGrey));
}

Dome Dome::make()
{
    Dome dome;
    // (360 / 18 + 1) * 2 = 42 vertices per strip, since longitude 360 repeats 0 to close each
    // band. Latitudes -90 to 72 make 10 strips.
    dome.verticesPerStrip = (360 / kStepDegrees + 1) * 2;
    for (int latitude = -90; latitude < 90; latitude += kStepDegrees) {
        ++dome.strips;
        for (int longitude = 0; longitude <= 360; longitude += kStepDegrees) {
            // Lower ring first, then the upper one: seen from inside the
            // sphere the strip's triangles turn counter-clockwise, so they
            // survive back-face culling.
            for (int ring : {latitude, latitude + kStepDegrees}) {
                const float lat = float(ring) * kRadiansPerDegree;
                const float lon = float(longitude) * kRadiansPerDegree;
                const float n[3] = {std::cos(lat) * std::cos(lon), std::sin(lat), -std::cos(lat) * std::sin(lon)};
                for (float c : n) {
                    dome.normals.push_back(c);
                    dome.positions.push_back(c * kRadius);
                }
                const uint8_t grey = domeGrey(float(ring));
                dome.colours.insert(dome.colours.end(), {grey, grey, grey, 255});
            }
        }
    }
    return dome;
}

} // namespace tamblin::engine
