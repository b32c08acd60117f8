#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

namespace tamblin::samplegen {

// A smooth curve through control points (v, value), v rising: eased between
// neighbours, flat beyond the ends. Profiles of turned and tubular shapes.
class Curve {
public:
    Curve(std::initializer_list<std::pair<float, float>> points) : m_points(points) { }
    float operator()(float v) const;

private:
    std::vector<std::pair<float, float>> m_points;
};

// A bump of height 1 at `centre` with half-width about `width`.
float bump(float v, float centre, float width);
float smoothStep(float edge0, float edge1, float x);

} // namespace tamblin::samplegen
