/*
 * Smooths a grey image with a 5-tap binomial filter in two passes. Rows go into scratch as
 * integer-valued floats, then a vertical pass over scratch writes the output. Both passes repeat
 * border pixels by clamping indices.
 */
#include "tracker/Smoothing.h"

#include "tracker/VectorClones.h"

#include <algorithm>
#include <cstddef>

namespace tamblin::tracker {

namespace {

int clampIndex(int i, int size) { return std::clamp(i, 0, size - 1); }

// Columns 0, 1, w-2 and w-1 go through clamped taps. The middle loop reads raw neighbours because
// x-2 and x+2 are in range there. For w = 3, inner is 2: the first loop covers x = 0 and 1, the
// middle loop is empty, and the last loop covers x = 2. For w = 1, only the first loop runs.
void smoothRow(const std::uint8_t* in, int w, float* out)
{
    const auto tap = [in, w](int x) { return static_cast<int>(in[clampIndex(x, w)]); };
    const auto edge
        = [&tap](int x) { return static_cast<float>(tap(x - 2) + 4 * tap(x - 1) + 6 * tap(x) + 4 * tap(x + 1) + tap(x + 2)); };
    const int inner = std::max(2, w - 2);
    for (int x = 0; x < std::min(2, w); ++x) {
        out[x] = edge(x);
    }
    for (int x = 2; x < inner; ++x) {
        out[x] = static_cast<float>(in[x - 2] + 4 * in[x - 1] + 6 * in[x] + 4 * in[x + 1] + in[x + 2]);
    }
    for (int x = inner; x < w; ++x) {
        out[x] = edge(x);
    }
}

} // namespace

TAMBLIN_VECTOR_CLONES void smoothImage(const std::uint8_t* image, int w, int h, float* scratch, float* smoothed)
{
    const auto row = [w](int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(w); };
    for (int y = 0; y < h; ++y) {
        smoothRow(image + row(y), w, scratch + row(y));
    }
    // Each pass has weights summing to 16, so 16 * 16 = 256 restores grey-level units.
    constexpr float kNorm = 1.0f / 256.0f;
    for (int y = 0; y < h; ++y) {
        // At y = 0 the taps read rows 0, 0, 0, 1 and 2.
        const float* r0 = scratch + row(clampIndex(y - 2, h));
        const float* r1 = scratch + row(clampIndex(y - 1, h));
        const float* r2 = scratch + row(y);
        const float* r3 = scratch + row(clampIndex(y + 1, h));
        const float* r4 = scratch + row(clampIndex(y + 2, h));
        float* out = smoothed + row(y);
        for (int x = 0; x < w; ++x) {
            out[x] = (r0[x] + 4.0f * r1[x] + 6.0f * r2[x] + 4.0f * r3[x] + r4[x]) * kNorm;
        }
    }
}

} // namespace tamblin::tracker
