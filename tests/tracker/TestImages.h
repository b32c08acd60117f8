#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace tamblin::tracker::test {

// A grey image drawn from a function of the pixel centre.
inline std::vector<std::uint8_t> drawImage(int w, int h, const std::function<double(double, double)>& intensity)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double v = std::round(intensity(x, y));
            image[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]
                = static_cast<std::uint8_t>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
        }
    }
    return image;
}

// Smooth texture with blob-like corners at many scales: interfering waves
// of several orientations, defined everywhere so that shifted and rotated
// copies can be drawn exactly.
inline double wavyTexture(double x, double y)
{
    return 128.0 + 38.0 * std::sin(0.21 * x + 0.05 * y) * std::cos(0.17 * y - 0.04 * x)
        + 30.0 * std::sin(0.09 * x - 0.13 * y + 1.0) + 22.0 * std::cos(0.31 * x + 0.27 * y + 2.0)
        + 18.0 * std::sin(0.045 * x) * std::sin(0.06 * y + 0.5);
}

// Grey level of texture cell (i, j): alternately dark and bright, each
// with its own random shade, so every cell corner is a strong corner and
// no two look alike.
inline double cellLevel(int i, int j)
{
    unsigned hash = static_cast<unsigned>(i) * 73856093u ^ static_cast<unsigned>(j) * 19349663u;
    hash ^= hash >> 13;
    hash *= 0x5bd1e995u;
    hash ^= hash >> 15;
    const double shade = static_cast<double>(hash % 1000u) / 1000.0;
    return ((i + j) & 1) != 0 ? 40.0 + 70.0 * shade : 150.0 + 80.0 * shade;
}

inline constexpr double kCellSize = 24.0;

// Cells of kCellSize pixels with soft edges (a linear ramp over a quarter
// cell), defined everywhere so that moved copies can be drawn exactly.
inline double blockTexture(double x, double y)
{
    const auto ramp = [](double t) { return std::clamp((t - 0.5) / 0.25 + 0.5, 0.0, 1.0); };
    const double u = x / kCellSize - 0.5;
    const double v = y / kCellSize - 0.5;
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    const double a = ramp(u - i);
    const double b = ramp(v - j);
    return (1 - a) * (1 - b) * cellLevel(i, j) + a * (1 - b) * cellLevel(i + 1, j) + (1 - a) * b * cellLevel(i, j + 1)
        + a * b * cellLevel(i + 1, j + 1);
}

inline std::vector<float> toFloat(const std::vector<std::uint8_t>& image) { return {image.begin(), image.end()}; }

} // namespace tamblin::tracker::test
