#include "tracker/PatchCorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tamblin::tracker {

namespace {

// Sums of grey levels are exact in integers (a 21x21 window of squares
// stays below 2^25), so the correlation is formed from exact sums and only
// its last few operations are rounded.
struct Window {
    const std::uint8_t* image;
    int stride;
    int left;
    int top;
    int width;
    int height;
    double mean;
    double variance;

    int pixelCount() const { return width * height; }
    const std::uint8_t* row(int y) const
    {
        return image + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(left);
    }
};

Window windowAround(const std::uint8_t* image, int w, int h, float x, float y, int half)
{
    const int cx = static_cast<int>(std::floor(x + 0.5f));
    const int cy = static_cast<int>(std::floor(y + 0.5f));
    const int left = std::max(cx - half, 0);
    const int right = std::min(cx + half + 1, w - 1);
    const int top = std::max(cy - half, 0);
    const int bottom = std::min(cy + half + 1, h - 1);
    Window window{image, w, left, top, std::max(0, right - left), std::max(0, bottom - top), 0.0, 0.0};
    if (window.pixelCount() == 0) {
        return window;
    }
    std::int64_t sum = 0;
    std::int64_t sumSquares = 0;
    for (int j = 0; j < window.height; ++j) {
        const std::uint8_t* row = window.row(j);
        std::int32_t rowSum = 0;
        std::int32_t rowSquares = 0;
        for (int i = 0; i < window.width; ++i) {
            rowSum += row[i];
            rowSquares += row[i] * row[i];
        }
        sum += rowSum;
        sumSquares += rowSquares;
    }
    const auto n = static_cast<double>(window.pixelCount());
    window.mean = static_cast<double>(sum) / n;
    window.variance = static_cast<double>(sumSquares) / n - window.mean * window.mean;
    return window;
}

} // namespace

float patchCorrelation(const std::uint8_t* imageA, int wA, int hA, const std::uint8_t* imageB, int wB, int hB, float xa, float ya,
                       float xb, float yb, int window)
{
    const int half = window / 2;
    const Window a = windowAround(imageA, wA, hA, xa, ya, half);
    const Window b = windowAround(imageB, wB, hB, xb, yb, half);
    const double normaliser = std::sqrt(a.variance * a.pixelCount() * b.variance * b.pixelCount());
    if (a.pixelCount() == 0 || b.pixelCount() == 0 || !(normaliser > 0.0)) {
        return 0.0f;
    }
    // Over the common extent, sum (a - meanA)(b - meanB) = sum ab
    // - meanB sum a - meanA sum b + n meanA meanB, each sum exact.
    const int width = std::min(a.width, b.width);
    const int height = std::min(a.height, b.height);
    std::int64_t sumA = 0;
    std::int64_t sumB = 0;
    std::int64_t sumAB = 0;
    for (int j = 0; j < height; ++j) {
        const std::uint8_t* rowA = a.row(j);
        const std::uint8_t* rowB = b.row(j);
        std::int32_t inRowA = 0;
        std::int32_t inRowB = 0;
        std::int32_t rowAB = 0;
        for (int i = 0; i < width; ++i) {
            inRowA += rowA[i];
            inRowB += rowB[i];
            rowAB += rowA[i] * rowB[i];
        }
        sumA += inRowA;
        sumB += inRowB;
        sumAB += rowAB;
    }
    const double n = static_cast<double>(width) * height;
    const double sum = static_cast<double>(sumAB) - b.mean * static_cast<double>(sumA) - a.mean * static_cast<double>(sumB)
        + n * a.mean * b.mean;
    return static_cast<float>(sum / normaliser);
}

} // namespace tamblin::tracker
