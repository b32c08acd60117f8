#include "tracker/CornerDetection.h"

#include "tracker/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace tamblin::tracker {

namespace {

std::size_t at(int x, int y, int w)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
}

TAMBLIN_VECTOR_CLONES void computeGradients(const float* image, int w, int h, float* gradX, float* gradY)
{
    // Only the frame of one pixel has no gradient: zero it, not the maps.
    const std::size_t row = static_cast<std::size_t>(w) * sizeof(float);
    std::memset(gradX, 0, row);
    std::memset(gradY, 0, row);
    std::memset(gradX + at(0, h - 1, w), 0, row);
    std::memset(gradY + at(0, h - 1, w), 0, row);
    for (int y = 1; y + 1 < h; ++y) {
        gradX[at(0, y, w)] = 0.0f;
        gradY[at(0, y, w)] = 0.0f;
        gradX[at(w - 1, y, w)] = 0.0f;
        gradY[at(w - 1, y, w)] = 0.0f;
    }
    for (int y = 1; y + 1 < h; ++y) {
        const float* up = image + at(0, y - 1, w);
        const float* mid = image + at(0, y, w);
        const float* down = image + at(0, y + 1, w);
        float* gx = gradX + at(0, y, w);
        float* gy = gradY + at(0, y, w);
        for (int x = 1; x + 1 < w; ++x) {
            gx[x] = ((up[x + 1] - up[x - 1]) + (mid[x + 1] - mid[x - 1]) + (down[x + 1] - down[x - 1])) / 6.0f;
            gy[x] = ((down[x - 1] - up[x - 1]) + (down[x] - up[x]) + (down[x + 1] - up[x + 1])) / 6.0f;
        }
    }
}

// Sums of the tensor products over three gradient rows, per column. The
// sums never overlap the gradients; saying so (restrict is honoured on
// parameters) lets the loop run in vectors.
struct GradientRows {
    const float* x0;
    const float* x1;
    const float* x2;
    const float* y0;
    const float* y1;
    const float* y2;
};

TAMBLIN_VECTOR_CLONES void sumTensorColumns(GradientRows g, int w, float* __restrict__ sxx, float* __restrict__ syy,
                                            float* __restrict__ sxy)
{
    for (int x = 0; x < w; ++x) {
        sxx[x] = g.x0[x] * g.x0[x] + g.x1[x] * g.x1[x] + g.x2[x] * g.x2[x];
        syy[x] = g.y0[x] * g.y0[x] + g.y1[x] * g.y1[x] + g.y2[x] * g.y2[x];
        sxy[x] = g.x0[x] * g.y0[x] + g.x1[x] * g.y1[x] + g.x2[x] * g.y2[x];
    }
}

// Response of row y from the tensor products summed over rows y-1..y+1
// (column sums), then over columns x-1..x+1.
TAMBLIN_VECTOR_CLONES void computeResponseRow(const float* gradX, const float* gradY, int w, int y, float* columnSums,
                                              float* response)
{
    float* sxx = columnSums;
    float* syy = columnSums + w;
    float* sxy = columnSums + 2 * static_cast<std::ptrdiff_t>(w);
    sumTensorColumns({gradX + at(0, y - 1, w), gradX + at(0, y, w), gradX + at(0, y + 1, w), gradY + at(0, y - 1, w),
                      gradY + at(0, y, w), gradY + at(0, y + 1, w)},
                     w, sxx, syy, sxy);
    float* out = response + at(0, y, w);
    out[0] = 0.0f;
    out[w - 1] = 0.0f;
    for (int x = 1; x + 1 < w; ++x) {
        const float a = (sxx[x - 1] + sxx[x] + sxx[x + 1]) / 9.0f;
        const float c = (syy[x - 1] + syy[x] + syy[x + 1]) / 9.0f;
        const float b = (sxy[x - 1] + sxy[x] + sxy[x + 1]) / 9.0f;
        const float trace = a + c;
        out[x] = a * c - b * b - 0.04f * trace * trace;
    }
}

bool isStrictMaximum(const float* response, int x, int y, int w)
{
    const float r = response[at(x, y, w)];
    const float* up = response + at(x, y - 1, w);
    const float* mid = response + at(x, y, w);
    const float* down = response + at(x, y + 1, w);
    return r > up[-1] && r > up[0] && r > up[1] && r > mid[-1] && r > mid[1] && r > down[-1] && r > down[0] && r > down[1];
}

// Vertex offset of the parabola through (-1, before), (0, centre), (1, after).
// At a strict maximum the denominator is negative; should rounding make it
// zero, the axis contributes no offset instead of a division by zero.
float parabolaVertex(float before, float after, float centre)
{
    const float denominator = 2.0f * (before + after - 2.0f * centre);
    return denominator != 0.0f ? (before - after) / denominator : 0.0f;
}

} // namespace

int detectCorners(const float* image, int w, int h, float threshold, int border, const HarrisMaps& maps,
                  std::span<Corner> candidates)
{
    if (w < 3 || h < 3) {
        return 0;
    }
    computeGradients(image, w, h, maps.gradX, maps.gradY);
    std::memset(maps.response, 0, at(0, 1, w) * sizeof(float));
    std::memset(maps.response + at(0, h - 1, w), 0, at(0, 1, w) * sizeof(float));
    for (int y = 1; y + 1 < h; ++y) {
        computeResponseRow(maps.gradX, maps.gradY, w, y, maps.scratch, maps.response);
    }

    // A candidate needs its eight neighbours, so the frame pixel is never one.
    const int left = std::max(border, 1);
    const int right = std::min(w - border, w - 1);
    const int top = std::max(border, 1);
    const int bottom = std::min(h - border, h - 1);
    int count = 0;
    const int capacity = static_cast<int>(candidates.size());
    for (int y = top; y < bottom; ++y) {
        const float* row = maps.response + at(0, y, w);
        for (int x = left; x < right; ++x) {
            if (row[x] > threshold && isStrictMaximum(maps.response, x, y, w) && count < capacity) {
                candidates[static_cast<std::size_t>(count++)] = Corner{static_cast<float>(x), static_cast<float>(y), row[x]};
            }
        }
    }
    return count;
}

void refineSubpixel(const float* response, int w, int h, Corner& corner)
{
    const int x = static_cast<int>(std::lround(corner.x));
    const int y = static_cast<int>(std::lround(corner.y));
    if (x < 1 || y < 1 || x > w - 2 || y > h - 2) {
        return;
    }
    // R(dy, dx) around the candidate.
    const auto r = [response, x, y, w](int dy, int dx) { return response[at(x + dx, y + dy, w)]; };
    const float e = r(0, 0);
    const float a = parabolaVertex(r(0, -1), r(0, 1), e);
    const float b = parabolaVertex(r(-1, 0), r(1, 0), e);
    const float p = parabolaVertex(r(-1, -1), r(1, 1), e);
    const float q = parabolaVertex(r(1, -1), r(-1, 1), e);
    corner.x += (a + 2.0f * (q + p)) / 3.0f;
    corner.y += (b + 2.0f * (p - q)) / 3.0f;
}

} // namespace tamblin::tracker
