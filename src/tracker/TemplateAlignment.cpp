#include "tracker/TemplateAlignment.h"

#include "tracker/BilinearSample.h"
#include "tracker/Linear3.h"
#include "tracker/TemplateSampling.h"
#include "tracker/VectorClones.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamblin::tracker {

namespace {

constexpr int kLow = -kTemplateSide / 2;
constexpr int kHigh = kTemplateSide / 2 - 1;

// Gaussian with 2 sigma^2 = 40.5 over the template offsets, made once.
const std::array<float, kTemplatePixels>& gaussianWeights()
{
    static const std::array<float, kTemplatePixels> weights = [] {
        std::array<float, kTemplatePixels> w{};
        std::size_t k = 0;
        for (int dy = kLow; dy <= kHigh; ++dy) {
            for (int dx = kLow; dx <= kHigh; ++dx) {
                w[k++] = 0.08865384f * std::exp(-static_cast<float>(dx * dx + dy * dy) * 0.024691358f);
            }
        }
        return w;
    }();
    return weights;
}

bool wellConditioned(const TrackingTemplate& t)
{
    const double halfTrace = (t.gxx + t.gyy) / 2.0;
    const double spread = std::sqrt((t.gxx - t.gyy) * (t.gxx - t.gyy) / 4.0 + t.gxy * t.gxy);
    const double lambdaMax = halfTrace + spread;
    const double lambdaMin = halfTrace - spread;
    if (lambdaMin < 1.0 || lambdaMax / lambdaMin > 50.0) {
        return false;
    }
    const auto& h = t.hessian;
    const double det
        = h[0] * (h[4] * h[8] - h[5] * h[7]) - h[1] * (h[3] * h[8] - h[5] * h[6]) + h[2] * (h[3] * h[7] - h[4] * h[6]);
    return det >= 1e-10;
}

// The template's pixels and the one-pixel ring its central differences
// need, sampled once: offsets kLow-1..kHigh+1 around (x0, y0).
constexpr int kBlockSide = kTemplateSide + 2;
using Block = std::array<float, static_cast<std::size_t>(kBlockSide* kBlockSide)>;

// The loops below take a template row, eight pixels, at a time as one
// vector (two SSE registers, or one AVX register where the target has it),
// with one running sum per pixel; the eight sums are added up at the end.
using Float8 = float __attribute__((vector_size(32)));
static_assert(kTemplateSide == 8, "a template row is one Float8");

constexpr Float8 kOffsets{-4.0f, -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f};

inline void load(const float* from, Float8& to) { std::memcpy(&to, from, sizeof to); }

inline void store(const Float8& from, float* to) { std::memcpy(to, &from, sizeof from); }

inline float sumOf(const Float8& lanes)
{
    float sum = 0.0f;
    for (int i = 0; i < kTemplateSide; ++i) {
        sum += lanes[i];
    }
    return sum;
}

// Every sample of the block sits at the same sub-pixel offset, so one pair
// of interpolation weights serves all of them; near the border the samples
// are clamped one by one as everywhere else.
void sampleBlock(const std::uint8_t* image, int width, int height, float x0, float y0, Block& block)
{
    const float left = x0 + static_cast<float>(kLow - 1);
    const float top = y0 + static_cast<float>(kLow - 1);
    const float floorLeft = std::floor(left);
    const float floorTop = std::floor(top);
    const int ix = static_cast<int>(floorLeft);
    const int iy = static_cast<int>(floorTop);
    std::size_t k = 0;
    if (ix < 0 || iy < 0 || ix + kBlockSide >= width || iy + kBlockSide >= height) {
        for (int j = 0; j < kBlockSide; ++j) {
            for (int i = 0; i < kBlockSide; ++i) {
                block[k++] = sampleBilinear(image, width, height, left + static_cast<float>(i), top + static_cast<float>(j));
            }
        }
        return;
    }
    sampleShiftedBlock(image, width, ix, iy, left - floorLeft, top - floorTop, block.data());
}

} // namespace

TAMBLIN_VECTOR_CLONES TrackingTemplate makeTemplate(const std::uint8_t* image, int width, int height, float x0, float y0)
{
    TrackingTemplate t;
    const auto& weights = gaussianWeights();
    Block block;
    sampleBlock(image, width, height, x0, y0, block);
    // The six distinct terms of the symmetric H, in float: 64 products of
    // bounded gradients (|g| <= 255, |g_theta| <= 8 * 255) stay within a
    // few units of float's last place, far below the conditioning limits
    // (MakeTemplate.FloatSumsMatchDoubleSums measures it on real frames).
    Float8 sumTT{};
    Float8 sumTX{};
    Float8 sumTY{};
    Float8 sumXX{};
    Float8 sumXY{};
    Float8 sumYY{};
    for (int row = 0; row < kTemplateSide; ++row) {
        const float dy = static_cast<float>(kLow + row);
        const float* centre = block.data() + static_cast<std::ptrdiff_t>((row + 1) * kBlockSide + 1);
        Float8 value{};
        Float8 left{};
        Float8 right{};
        Float8 up{};
        Float8 down{};
        load(centre, value);
        load(centre - 1, left);
        load(centre + 1, right);
        load(centre - kBlockSide, up);
        load(centre + kBlockSide, down);
        const Float8 gx = (right - left) / 2.0f;
        const Float8 gy = (down - up) / 2.0f;
        const Float8 gTheta = dy * gx - kOffsets * gy;
        const std::size_t k0 = static_cast<std::size_t>(row) * kTemplateSide;
        Float8 w{};
        load(weights.data() + k0, w);
        const Float8 wTheta = w * gTheta;
        const Float8 wX = w * gx;
        const Float8 wY = w * gy;
        store(value, t.values.data() + k0);
        store(wTheta, t.weightedTheta.data() + k0);
        store(wX, t.weightedX.data() + k0);
        store(wY, t.weightedY.data() + k0);
        sumTT += wTheta * gTheta;
        sumTX += wTheta * gx;
        sumTY += wTheta * gy;
        sumXX += wX * gx;
        sumXY += wX * gy;
        sumYY += wY * gy;
    }
    const float tt = sumOf(sumTT);
    const float tx = sumOf(sumTX);
    const float ty = sumOf(sumTY);
    const float xx = sumOf(sumXX);
    const float xy = sumOf(sumXY);
    const float yy = sumOf(sumYY);
    t.hessian = {tt, tx, ty, tx, xx, xy, ty, xy, yy};
    t.gxx = xx;
    t.gxy = xy;
    t.gyy = yy;
    return t;
}

TAMBLIN_VECTOR_CLONES float alignTemplate(const std::uint8_t* previous, const std::uint8_t* current, int width, int height,
                                          float x0, float y0, float& x, float& y, float& theta, int maxDisplacement,
                                          int maxIterations)
{
    const TrackingTemplate t = makeTemplate(previous, width, height, x0, y0);
    if (!wellConditioned(t)) {
        return -1.0f;
    }
    const float startX = x;
    const float startY = y;
    const float limit = static_cast<float>(maxDisplacement) * static_cast<float>(maxDisplacement);
    float energy = 0.0f;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        // Offsets reach 4 pixels from the centre along each axis: a warped
        // template inside these bounds, with a pixel to spare for rounding
        // and room below for the wider reads of sampleWarpedGrid, is
        // sampled without clamping (to the same values).
        const float reach = static_cast<float>(-kLow) * (std::abs(c) + std::abs(s));
        const bool inside = x - reach >= 1.0f && y - reach >= 1.0f && x + reach < static_cast<float>(width - 3)
            && y + reach < static_cast<float>(height - 3);
        std::array<float, kTemplatePixels> samples;
        if (inside) {
            sampleWarpedGrid(current, width, x, y, c, s, samples.data());
        } else {
            std::size_t k = 0;
            for (int row = 0; row < kTemplateSide; ++row) {
                const float dy = static_cast<float>(kLow + row);
                const Float8 px = x + c * kOffsets + s * dy;
                const Float8 py = y - s * kOffsets + c * dy;
                for (int i = 0; i < kTemplateSide; ++i) {
                    samples[k++] = sampleBilinear(current, width, height, px[i], py[i]);
                }
            }
        }
        Float8 b0{};
        Float8 b1{};
        Float8 b2{};
        Float8 squares{};
        for (int row = 0; row < kTemplateSide; ++row) {
            const std::size_t k0 = static_cast<std::size_t>(row) * kTemplateSide;
            Float8 sample{};
            Float8 value{};
            Float8 wTheta{};
            Float8 wX{};
            Float8 wY{};
            load(samples.data() + k0, sample);
            load(t.values.data() + k0, value);
            load(t.weightedTheta.data() + k0, wTheta);
            load(t.weightedX.data() + k0, wX);
            load(t.weightedY.data() + k0, wY);
            const Float8 e = sample - value;
            b0 += e * wTheta;
            b1 += e * wX;
            b2 += e * wY;
            squares += e * e;
        }
        energy = sumOf(squares);
        const auto step = solve3(t.hessian, {sumOf(b0), sumOf(b1), sumOf(b2)});
        if (!step) {
            break;
        }
        const float dTheta = static_cast<float>((*step)[0]);
        const float dx = static_cast<float>((*step)[1]);
        const float dy = static_cast<float>((*step)[2]);
        const float candidateX = x - dx;
        const float candidateY = y - dy;
        const float moved = (candidateX - startX) * (candidateX - startX) + (candidateY - startY) * (candidateY - startY);
        if (!(moved < limit)) {
            break;
        }
        x = candidateX;
        y = candidateY;
        theta -= dTheta;
        if (dx * dx + dy * dy < 0.0001f) {
            break;
        }
    }
    return 1.0f - std::sqrt(energy / static_cast<float>(kTemplatePixels)) / 255.0f;
}

} // namespace tamblin::tracker
