#include "tracker/TemplateAlignment.h"

#include "tracker/BilinearSample.h"
#include "tracker/Linear3.h"

#include <cmath>
#include <cstddef>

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

} // namespace

TrackingTemplate makeTemplate(const std::uint8_t* image, int width, int height, float x0, float y0)
{
    TrackingTemplate t;
    const auto& weights = gaussianWeights();
    const auto sample = [image, width, height](float x, float y) { return sampleBilinear(image, width, height, x, y); };
    std::size_t k = 0;
    for (int dy = kLow; dy <= kHigh; ++dy) {
        for (int dx = kLow; dx <= kHigh; ++dx, ++k) {
            const float px = x0 + static_cast<float>(dx);
            const float py = y0 + static_cast<float>(dy);
            const float gx = (sample(px + 1.0f, py) - sample(px - 1.0f, py)) / 2.0f;
            const float gy = (sample(px, py + 1.0f) - sample(px, py - 1.0f)) / 2.0f;
            const float gTheta = static_cast<float>(dy) * gx - static_cast<float>(dx) * gy;
            const float w = weights[k];
            t.values[k] = sample(px, py);
            t.weightedTheta[k] = w * gTheta;
            t.weightedX[k] = w * gx;
            t.weightedY[k] = w * gy;
            const double j[3] = {gTheta, gx, gy};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    t.hessian[static_cast<std::size_t>(3 * r + c)] += w * j[r] * j[c];
                }
            }
        }
    }
    t.gxx = t.hessian[4];
    t.gxy = t.hessian[5];
    t.gyy = t.hessian[8];
    return t;
}

float alignTemplate(const std::uint8_t* previous, const std::uint8_t* current, int width, int height, float x0, float y0,
                    float& x, float& y, float& theta, int maxDisplacement, int maxIterations)
{
    const TrackingTemplate t = makeTemplate(previous, width, height, x0, y0);
    if (!wellConditioned(t)) {
        return -1.0f;
    }
    const float startX = x;
    const float startY = y;
    const float limit = static_cast<float>(maxDisplacement) * static_cast<float>(maxDisplacement);
    double energy = 0.0;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        std::array<double, 3> b{};
        energy = 0.0;
        std::size_t k = 0;
        for (int dy = kLow; dy <= kHigh; ++dy) {
            for (int dx = kLow; dx <= kHigh; ++dx, ++k) {
                const float fx = static_cast<float>(dx);
                const float fy = static_cast<float>(dy);
                const float px = x + c * fx + s * fy;
                const float py = y - s * fx + c * fy;
                const float e = sampleBilinear(current, width, height, px, py) - t.values[k];
                b[0] += e * t.weightedTheta[k];
                b[1] += e * t.weightedX[k];
                b[2] += e * t.weightedY[k];
                energy += static_cast<double>(e) * e;
            }
        }
        const auto step = solve3(t.hessian, b);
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
    return 1.0f - static_cast<float>(std::sqrt(energy / kTemplatePixels)) / 255.0f;
}

} // namespace tamblin::tracker
