/*
 * Simulates motion blur on an RGBA image. Each output pixel averages bilinear samples of the sharp
 * image taken along that pixel's own motion vector, centred on the pixel. motion holds two floats
 * per pixel, and rows run in parallel, each writing only its own output pixels.
 */
#include "synth/MotionBlur.h"

#include "platform/Work.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tamblin::synth {

namespace {

// A segment longer than this is sampled this many times: enough for a
// smooth streak at hand-held speeds without a sample per pixel.
constexpr int kMaxSamples = 24;

// Adds the bilinear RGB value at (x, y), clamped to the image, to sum. x0 is capped at width-2 so
// x1 stays inside: for width 100 and x 99.0, x0 is 98 and fx is 1.0, which gives exactly the last
// column.
void sampleInto(const std::uint8_t* sharp, int width, int height, float x, float y, float* sum)
{
    const float cx = std::clamp(x, 0.0f, static_cast<float>(width - 1));
    const float cy = std::clamp(y, 0.0f, static_cast<float>(height - 1));
    const int x0 = std::min(static_cast<int>(cx), std::max(width - 2, 0));
    const int y0 = std::min(static_cast<int>(cy), std::max(height - 2, 0));
    const int x1 = std::min(x0 + 1, width - 1);
    const int y1 = std::min(y0 + 1, height - 1);
    const float fx = cx - static_cast<float>(x0);
    const float fy = cy - static_cast<float>(y0);
    const auto at = [sharp, width](int px, int py, int c) {
        return static_cast<float>(sharp[4 * (static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + px) + c]);
    };
    for (int c = 0; c < 3; ++c) {
        const float top = at(x0, y0, c) + fx * (at(x1, y0, c) - at(x0, y0, c));
        const float bottom = at(x0, y1, c) + fx * (at(x1, y1, c) - at(x0, y1, c));
        sum[c] += top + fy * (bottom - top);
    }
}

} // namespace

void blurAlongMotion(const std::uint8_t* sharp, const float* motion, int width, int height, std::uint8_t* out)
{
    platform::work::parallelFor(0, static_cast<std::size_t>(height), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < width; ++x) {
            const std::size_t index = row * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            const float dx = motion[2 * index];
            const float dy = motion[2 * index + 1];
            // Example: motion (3,4) has length 5 and gives 5 samples; a length of 0.4 gives 1, and
            // the pixel is copied unchanged with its alpha.
            const int samples = std::clamp(static_cast<int>(std::ceil(std::hypot(dx, dy))), 1, kMaxSamples);
            std::uint8_t* pixel = out + 4 * index;
            if (samples == 1) {
                std::copy_n(sharp + 4 * index, 4, pixel);
                continue;
            }
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < samples; ++k) {
                // share runs from -0.5 to +0.5; with 5 samples it takes -0.5, -0.25, 0, 0.25 and
                // 0.5, so the streak covers the whole vector centred on the pixel.
                const float share = static_cast<float>(k) / static_cast<float>(samples - 1) - 0.5f;
                sampleInto(sharp, width, height, static_cast<float>(x) + share * dx, static_cast<float>(y) + share * dy, sum);
            }
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint8_t>(std::lround(std::clamp(sum[c] / static_cast<float>(samples), 0.0f, 255.0f)));
            }
            // Blurred pixels are made opaque, since only RGB was averaged.
            pixel[3] = 255;
        }
    });
}

} // namespace tamblin::synth
