#pragma once

#include <array>
#include <cstdint>

namespace tamblin::tracker {

inline constexpr int kTemplateSide = 8;
inline constexpr int kTemplatePixels = kTemplateSide * kTemplateSide;

// An 8x8 patch of the previous image (offsets -4..3 around its centre),
// with the Gaussian-weighted Jacobians of the rotation-and-translation warp.
// The per-pixel arrays are left unset by construction: makeTemplate writes
// every entry, and clearing a kilobyte per feature and level first showed in
// the tracking step's profile.
struct TrackingTemplate {
    std::array<float, kTemplatePixels> values;
    std::array<float, kTemplatePixels> weightedTheta;
    std::array<float, kTemplatePixels> weightedX;
    std::array<float, kTemplatePixels> weightedY;
    // H = sum w J J^T over J = (g_theta, gx, gy), row-major.
    std::array<double, 9> hessian{};
    // The translation block of H: [[gxx, gxy], [gxy, gyy]].
    double gxx = 0.0;
    double gxy = 0.0;
    double gyy = 0.0;
};

TrackingTemplate makeTemplate(const std::uint8_t* image, int width, int height, float x0, float y0);

// Aligns the template of `previous` at (x0, y0) with `current`, starting at
// (x, y, theta) and updating them: Gauss-Newton on rotation and
// translation, at most maxIterations steps, a step leaving the disc of
// radius maxDisplacement around the starting estimate being refused. Answers
// 1 - RMS residual / 255, or -1 for a template too poorly conditioned to
// align (flat or edge-like).
float alignTemplate(const std::uint8_t* previous, const std::uint8_t* current, int width, int height, float x0, float y0,
                    float& x, float& y, float& theta, int maxDisplacement, int maxIterations);

} // namespace tamblin::tracker
