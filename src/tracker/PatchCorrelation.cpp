#include "tracker/PatchCorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tamblin::tracker {

namespace {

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
    double at(int x, int y) const
    {
        return image[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(left + x)];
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
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int j = 0; j < window.height; ++j) {
        for (int i = 0; i < window.width; ++i) {
            const double v = window.at(i, j);
            sum += v;
            sumSquares += v * v;
        }
    }
    window.mean = sum / window.pixelCount();
    window.variance = sumSquares / window.pixelCount() - window.mean * window.mean;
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
    const int width = std::min(a.width, b.width);
    const int height = std::min(a.height, b.height);
    double sum = 0.0;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            sum += (a.at(i, j) - a.mean) * (b.at(i, j) - b.mean);
        }
    }
    return static_cast<float>(sum / normaliser);
}

} // namespace tamblin::tracker
