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

Window placeWindow(const std::uint8_t* image, int w, int h, float x, float y, int half)
{
    const int cx = static_cast<int>(std::floor(x + 0.5f));
    const int cy = static_cast<int>(std::floor(y + 0.5f));
    const int left = std::max(cx - half, 0);
    const int right = std::min(cx + half + 1, w - 1);
    const int top = std::max(cy - half, 0);
    const int bottom = std::min(cy + half + 1, h - 1);
    return Window{image, w, left, top, std::max(0, right - left), std::max(0, bottom - top), 0.0, 0.0};
}

void setMoments(Window& window, std::int64_t sum, std::int64_t sumSquares)
{
    const auto n = static_cast<double>(window.pixelCount());
    window.mean = static_cast<double>(sum) / n;
    window.variance = static_cast<double>(sumSquares) / n - window.mean * window.mean;
}

void measure(Window& window)
{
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
    setMoments(window, sum, sumSquares);
}

// Sums over the common extent of two windows (both aligned at their top
// left corners), and of the windows themselves when they have the same size
// (then the common extent is each whole window, and one pass serves).
struct CrossSums {
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t ab = 0;
    std::int64_t aa = 0;
    std::int64_t bb = 0;
};

CrossSums crossSums(const Window& a, const Window& b, int width, int height)
{
    CrossSums sums;
    for (int j = 0; j < height; ++j) {
        const std::uint8_t* rowA = a.row(j);
        const std::uint8_t* rowB = b.row(j);
        std::int32_t inRowA = 0;
        std::int32_t inRowB = 0;
        std::int32_t inRowAB = 0;
        std::int32_t inRowAA = 0;
        std::int32_t inRowBB = 0;
        for (int i = 0; i < width; ++i) {
            inRowA += rowA[i];
            inRowB += rowB[i];
            inRowAB += rowA[i] * rowB[i];
            inRowAA += rowA[i] * rowA[i];
            inRowBB += rowB[i] * rowB[i];
        }
        sums.a += inRowA;
        sums.b += inRowB;
        sums.ab += inRowAB;
        sums.aa += inRowAA;
        sums.bb += inRowBB;
    }
    return sums;
}

} // namespace

float patchCorrelation(const std::uint8_t* imageA, int wA, int hA, const std::uint8_t* imageB, int wB, int hB, float xa, float ya,
                       float xb, float yb, int window)
{
    const int half = window / 2;
    Window a = placeWindow(imageA, wA, hA, xa, ya, half);
    Window b = placeWindow(imageB, wB, hB, xb, yb, half);
    if (a.pixelCount() == 0 || b.pixelCount() == 0) {
        return 0.0f;
    }
    const int width = std::min(a.width, b.width);
    const int height = std::min(a.height, b.height);
    const CrossSums sums = crossSums(a, b, width, height);
    if (a.width == b.width && a.height == b.height) {
        setMoments(a, sums.a, sums.aa);
        setMoments(b, sums.b, sums.bb);
    } else {
        measure(a);
        measure(b);
    }
    const double normaliser = std::sqrt(a.variance * a.pixelCount() * b.variance * b.pixelCount());
    if (!(normaliser > 0.0)) {
        return 0.0f;
    }
    // Over the common extent, sum (a - meanA)(b - meanB) = sum ab
    // - meanB sum a - meanA sum b + n meanA meanB, each sum exact.
    const double n = static_cast<double>(width) * height;
    const double sum = static_cast<double>(sums.ab) - b.mean * static_cast<double>(sums.a) - a.mean * static_cast<double>(sums.b)
        + n * a.mean * b.mean;
    return static_cast<float>(sum / normaliser);
}

} // namespace tamblin::tracker
