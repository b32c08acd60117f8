/*
 * Easing helpers shared by the shape and colour code, and a piecewise curve that eases between
 * sorted control points with smoothStep.
 */
#include "Engine/samplegen/Shapes.h"

#include <algorithm>
#include <cmath>

namespace tamblin::samplegen {

float smoothStep(float edge0, float edge1, float x)
{
    // Hermite ease: t = 0.25 gives 0.15625. Reversed edges make it fall as x rises.
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float bump(float v, float centre, float width)
{
    const float d = (v - centre) / width;
    // Gaussian: 1 at centre, e^-1 ≈ 0.37 at centre ± width.
    return std::exp(-d * d);
}

// Needs at least one point. Linear search for the first point at or past v; for (0, 0) and (1, 2),
// v = 0.25 gives 2 * 0.15625 = 0.3125.
float Curve::operator()(float v) const
{
    if (v <= m_points.front().first)
        return m_points.front().second;
    for (size_t i = 1; i < m_points.size(); ++i) {
        const auto& [v1, value1] = m_points[i];
        if (v <= v1) {
            const auto& [v0, value0] = m_points[i - 1];
            return value0 + (value1 - value0) * smoothStep(v0, v1, v);
        }
    }
    return m_points.back().second;
}

} // namespace tamblin::samplegen
