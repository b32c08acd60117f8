/*
 * Builds normalised Laplacian-patch descriptors and matches two feature sets by descriptor
 * similarity within a fixed radius. computeDescriptor fills the floats that similarity later dots
 * together. For each feature of a, matchFeatures scans every feature of b and keeps the best and
 * second-best similarity, so that ambiguous pairs can be rejected.
 */
#include "tracker/Descriptor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tamblin::tracker {

namespace {

constexpr int kHalf = kDescriptorSide / 2;
constexpr float kMatchRadius = 9.0f;
constexpr float kAmbiguityRatio = 0.97f;

float similarity(const Feature& a, const Feature& b)
{
    float sum = 0.0f;
    for (int i = 0; i < kDescriptorSize; ++i) {
        sum += a.descriptor[static_cast<std::size_t>(i)] * b.descriptor[static_cast<std::size_t>(i)];
    }
    // Maps the correlation from [-1, 1] to [0, 1]: identical descriptors give 1 and
    // anti-correlated ones give 0.
    return (1.0f + sum) / 2.0f;
}

} // namespace

bool computeDescriptor(float x, float y, const float* image, int w, int h, float* descriptor)
{
    const int u = static_cast<int>(std::floor(x + 0.5f));
    const int v = static_cast<int>(std::floor(y + 0.5f));
    // The bounds are one pixel wider than the patch half-width because each Laplacian sample reads
    // its eight neighbours. With kHalf 5, the rounded centre must satisfy 6 <= u <= w - 7.
    if (u < kHalf + 1 || u > w - kHalf - 2 || v < kHalf + 1 || v > h - kHalf - 2) {
        return false;
    }
    const auto pixel = [image, w](int px, int py) {
        return image[static_cast<std::size_t>(py) * static_cast<std::size_t>(w) + static_cast<std::size_t>(px)];
    };
    // Sums in double: mean of squares minus squared mean cancels badly in float.
    double sum = 0.0;
    double sumSquares = 0.0;
    int k = 0;
    for (int j = -kHalf; j <= kHalf; ++j) {
        for (int i = -kHalf; i <= kHalf; ++i) {
            const int px = u + i;
            const int py = v + j;
            const float neighbours = pixel(px - 1, py - 1) + pixel(px, py - 1) + pixel(px + 1, py - 1) + pixel(px - 1, py)
                + pixel(px + 1, py) + pixel(px - 1, py + 1) + pixel(px, py + 1) + pixel(px + 1, py + 1);
            const float value = neighbours - 8.0f * pixel(px, py);
            descriptor[k++] = value;
            sum += value;
            sumSquares += static_cast<double>(value) * value;
        }
    }
    const double mean = sum / kDescriptorSize;
    // The floor stops a flat patch (all values equal, variance 0) from dividing by zero; its
    // descriptor becomes all zeros.
    const double variance = std::max(sumSquares / kDescriptorSize - mean * mean, 1e-10);
    // Dividing by sqrt(n * variance) gives unit L2 norm, because the squares of the centred values
    // sum to n * variance.
    const double scaleFactor = 1.0 / std::sqrt(kDescriptorSize * variance);
    for (int i = 0; i < kDescriptorSize; ++i) {
        descriptor[i] = static_cast<float>((descriptor[i] - mean) * scaleFactor);
    }
    return true;
}

int matchFeatures(std::span<const Feature> a, std::span<const Feature> b, std::span<FeatureMatch> matches,
                  float minimumSimilarity)
{
    int count = 0;
    // Once matches is full, the remaining features of a are not examined.
    for (std::size_t ia = 0; ia < a.size() && count < static_cast<int>(matches.size()); ++ia) {
        const Feature& fa = a[ia];
        int best = -1;
        float bestSimilarity = 0.0f;
        bool hasSecond = false;
        float secondSimilarity = 0.0f;
        for (std::size_t ib = 0; ib < b.size(); ++ib) {
            const float dx = b[ib].x - fa.x;
            const float dy = b[ib].y - fa.y;
            if (dx * dx + dy * dy > kMatchRadius * kMatchRadius) {
                continue;
            }
            const float g = similarity(fa, b[ib]);
            // The >= sends ties to the later b, and the previous best becomes the second.
            if (best < 0 || g >= bestSimilarity) {
                hasSecond = best >= 0;
                secondSimilarity = bestSimilarity;
                best = static_cast<int>(ib);
                bestSimilarity = g;
            } else if (!hasSecond || g > secondSimilarity) {
                hasSecond = true;
                secondSimilarity = g;
            }
        }
        // A best similarity of 0 means every candidate is perfectly
        // anti-correlated: the ratio is undefined and no pair is emitted.
        const bool unambiguous = !hasSecond || (bestSimilarity > 0.0f && secondSimilarity / bestSimilarity <= kAmbiguityRatio);
        // Example: best 0.9 and second 0.88 give a ratio of about 0.978, which is above 0.97, so
        // no pair is written.
        if (best >= 0 && unambiguous && bestSimilarity >= minimumSimilarity) {
            matches[static_cast<std::size_t>(count++)] = FeatureMatch{static_cast<int>(ia), best};
        }
    }
    return count;
}

} // namespace tamblin::tracker
