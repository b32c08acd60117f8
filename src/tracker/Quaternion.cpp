/*
 * Converts a row-major 3x3 rotation matrix to a quaternion ordered (x, y, z, w). It picks one of
 * four closed forms, each dividing by the square root of its largest candidate.
 */
#include "tracker/Quaternion.h"

#include <cmath>

namespace tamblin::tracker {

std::array<double, 4> rotationToQuaternion(const Mat3& m)
{
    // Element (row, col) sits at row * 3 + col, widened to double before any arithmetic.
    const auto r = [&m](int row, int col) {
        return static_cast<double>(m[static_cast<std::size_t>(row) * 3 + static_cast<std::size_t>(col)]);
    };
    const double trace = r(0, 0) + r(1, 1) + r(2, 2);
    // With trace + 1 = 4 w^2, root is 2w and s is 1 / (4w). The three off-diagonal differences
    // divided by 4w give x, y and z.
    if (trace > 0.0) {
        const double root = std::sqrt(trace + 1.0);
        const double s = 0.5 / root;
        return {(r(2, 1) - r(1, 2)) * s, (r(0, 2) - r(2, 0)) * s, (r(1, 0) - r(0, 1)) * s, root / 2.0};
    }
    // Here 4 x^2 = 1 + r00 - r11 - r22, which is at least 1 when r00 is the largest diagonal
    // element. This keeps the divisor well away from zero.
    if (r(0, 0) >= r(1, 1) && r(0, 0) >= r(2, 2)) {
        const double root = std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2));
        const double s = 0.5 / root;
        return {root / 2.0, (r(0, 1) + r(1, 0)) * s, (r(0, 2) + r(2, 0)) * s, (r(2, 1) - r(1, 2)) * s};
    }
    if (r(1, 1) >= r(2, 2)) {
        const double root = std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2));
        const double s = 0.5 / root;
        return {(r(0, 1) + r(1, 0)) * s, root / 2.0, (r(1, 2) + r(2, 1)) * s, (r(0, 2) - r(2, 0)) * s};
    }
    // Reached only when r22 is the largest diagonal element.
    const double root = std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1));
    const double s = 0.5 / root;
    return {(r(0, 2) + r(2, 0)) * s, (r(1, 2) + r(2, 1)) * s, root / 2.0, (r(1, 0) - r(0, 1)) * s};
}

} // namespace tamblin::tracker
