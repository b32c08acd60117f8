/*
 * Solves a 3x3 linear system in double precision by the adjugate, refusing near-singular matrices.
 */
#include "tracker/Linear3.h"

namespace tamblin::tracker {

std::optional<std::array<double, 3>> solve3(const std::array<double, 9>& a, const std::array<double, 3>& b)
{
    // Cofactors of the first row; expanding along that row gives the determinant.
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    // The negated >= makes a NaN determinant fail too, rather than pass into the division.
    if (!(std::fabs(det) >= 1e-10)) {
        return std::nullopt;
    }
    const double c10 = a[2] * a[7] - a[1] * a[8];
    const double c11 = a[0] * a[8] - a[2] * a[6];
    const double c12 = a[1] * a[6] - a[0] * a[7];
    const double c20 = a[1] * a[5] - a[2] * a[4];
    const double c21 = a[2] * a[3] - a[0] * a[5];
    const double c22 = a[0] * a[4] - a[1] * a[3];
    // inverse = adjugate / det, the adjugate being the transposed cofactors.
    return std::array<double, 3>{(c00 * b[0] + c10 * b[1] + c20 * b[2]) / det, (c01 * b[0] + c11 * b[1] + c21 * b[2]) / det,
                                 (c02 * b[0] + c12 * b[1] + c22 * b[2]) / det};
}

} // namespace tamblin::tracker
