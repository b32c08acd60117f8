/*
 * Tests computeDescriptor and matchFeatures. computeDescriptor takes the 8-neighbour Laplacian
 * over a square patch around a rounded position and scales it to zero mean and unit norm. It
 * refuses a patch that does not fit, leaving the output untouched. matchFeatures pairs each
 * feature of a with features of b within a search distance, using the similarity g = (1 + dot) /
 * 2, a ratio test against the second-best candidate and an optional minimum g. withDot builds
 * descriptors with a chosen dot product against the first axis, so the similarities in each case
 * are known exactly.
 */
#include "tracker/Descriptor.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace tamblin::tracker {
namespace {

// A sentinel that shows whether computeDescriptor wrote into the output.
constexpr float kUnwritten = -7.0f;

// The wavy texture as floats, the input type computeDescriptor reads.
std::vector<float> textured(int w, int h) { return test::toFloat(test::drawImage(w, h, test::wavyTexture)); }

TEST(ComputeDescriptor, IsAZeroMeanUnitNormLaplacianPatch)
{
    const int w = 40;
    const int h = 30;
    const auto image = textured(w, h);
    std::array<float, kDescriptorSize> d{};
    // (20.3, 14.6) rounds to the centre pixel (20, 15).
    ASSERT_TRUE(computeDescriptor(20.3f, 14.6f, image.data(), w, h, d.data()));
    const double sum = std::accumulate(d.begin(), d.end(), 0.0);
    const double squares = std::inner_product(d.begin(), d.end(), d.begin(), 0.0);
    EXPECT_NEAR(sum, 0.0, 1e-4);
    EXPECT_NEAR(squares, 1.0, 1e-4);

    // The first value belongs to pixel (20-5, 15-5): the position rounds to (20, 15).
    const auto at = [&](int x, int y) {
        return image[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
    const auto laplacian = [&](int x, int y) {
        // The sum of the eight neighbours minus eight times the centre.
        return at(x - 1, y - 1) + at(x, y - 1) + at(x + 1, y - 1) + at(x - 1, y) + at(x + 1, y) + at(x - 1, y + 1) + at(x, y + 1)
            + at(x + 1, y + 1) - 8.0f * at(x, y);
    };
    std::array<float, kDescriptorSize> raw{};
    for (int j = 0; j < kDescriptorSide; ++j) {
        for (int i = 0; i < kDescriptorSide; ++i) {
            raw[static_cast<std::size_t>(j) * kDescriptorSide + static_cast<std::size_t>(i)] = laplacian(15 + i, 10 + j);
        }
    }
    // Dividing (raw - mean) by sqrt(N * variance) gives unit norm, because the squared deviations
    // sum to N * variance.
    const double mean = std::accumulate(raw.begin(), raw.end(), 0.0) / kDescriptorSize;
    const double variance = std::inner_product(raw.begin(), raw.end(), raw.begin(), 0.0) / kDescriptorSize - mean * mean;
    for (std::size_t k : {std::size_t{0}, std::size_t{60}, std::size_t{120}}) {
        EXPECT_NEAR(d[k], (raw[k] - mean) / std::sqrt(kDescriptorSize * variance), 1e-5) << k;
    }
}

TEST(ComputeDescriptor, WritesOnlyWhenThePatchFits)
{
    const int w = 40;
    const int h = 30;
    const auto image = textured(w, h);
    struct Case {
        float x;
        float y;
        bool written;
    };
    // Rounding decides: 5.4 -> 5 is outside, 5.5 -> 6 inside; w - 7 = 33 is the last column.
    const Case cases[] = {{5.4f, 15.0f, false}, {5.5f, 15.0f, true}, {33.0f, 15.0f, true}, {33.5f, 15.0f, false},
                          {20.0f, 5.4f, false}, {20.0f, 5.5f, true}, {20.0f, 23.4f, true}, {20.0f, 23.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        std::array<float, kDescriptorSize> d;
        d.fill(kUnwritten);
        EXPECT_EQ(computeDescriptor(c.x, c.y, image.data(), w, h, d.data()), c.written);
        // When the patch does not fit, the sentinel must survive in d[0].
        EXPECT_EQ(d[0] != kUnwritten, c.written);
    }
}

// A flat patch has a zero Laplacian and zero variance, so the scale step has nothing to divide by
// and must leave zeros.
TEST(ComputeDescriptor, FlatPatchGivesZerosNotNaN)
{
    const std::vector<float> flat(40 * 30, 90.0f);
    std::array<float, kDescriptorSize> d{};
    ASSERT_TRUE(computeDescriptor(20.0f, 15.0f, flat.data(), 40, 30, d.data()));
    for (float v : d) {
        ASSERT_EQ(v, 0.0f);
    }
}

// A feature at (x, y) whose descriptor has `dot` with the unit vector e0.
Feature withDot(float x, float y, float dot)
{
    Feature f;
    f.x = x;
    f.y = y;
    f.descriptor[0] = dot;
    // The second component makes the descriptor unit length, so its dot with a descriptor equal to
    // e0 is `dot`.
    f.descriptor[1] = std::sqrt(1.0f - dot * dot);
    return f;
}

std::vector<FeatureMatch> match(const std::vector<Feature>& a, const std::vector<Feature>& b)
{
    // Each feature of a yields at most one match, so a.size() slots suffice; the returned count
    // trims the vector.
    std::vector<FeatureMatch> out(a.size());
    out.resize(static_cast<std::size_t>(matchFeatures(a, b, out)));
    return out;
}

TEST(MatchFeatures, SearchesWithinDistanceNineInclusive)
{
    // (109, 100) and (100, 91) sit exactly 9 away and match; 109.01 is beyond the distance, and an
    // empty b gives nothing.
    const std::vector<Feature> a = {withDot(100.0f, 100.0f, 1.0f)};
    // 9 exactly along a diagonal-free offset, then just beyond.
    EXPECT_EQ(match(a, {withDot(109.0f, 100.0f, 1.0f)}).size(), 1u);
    EXPECT_EQ(match(a, {withDot(100.0f, 91.0f, 1.0f)}).size(), 1u);
    EXPECT_TRUE(match(a, {withDot(109.01f, 100.0f, 1.0f)}).empty());
    EXPECT_TRUE(match(a, {}).empty());
}

TEST(MatchFeatures, RatioTestAcceptsExactly097)
{
    const std::vector<Feature> a = {withDot(50.0f, 50.0f, 1.0f)};
    // g = (1 + dot) / 2: this dot gives g = 0.97f exactly.
    const float dotFor097 = 2.0f * 0.97f - 1.0f;
    // The next similarity above 0.97f, as a dot product (both exact).
    const float justAbove = 2.0f * std::nextafter(0.97f, 1.0f) - 1.0f;
    struct Case {
        float secondDot;
        bool emitted;
    };
    // Against the best g of 1, a second g of 0.97 passes, the next float above fails, and dot 0.5
    // (g 0.75) passes; the match is then b[1], the dot-1 feature.
    for (const Case c : {Case{dotFor097, true}, Case{justAbove, false}, Case{0.5f, true}}) {
        SCOPED_TRACE(c.secondDot);
        const auto pairs = match(a, {withDot(52.0f, 50.0f, c.secondDot), withDot(48.0f, 50.0f, 1.0f)});
        ASSERT_EQ(pairs.size(), c.emitted ? 1u : 0u);
        if (c.emitted) {
            EXPECT_EQ(pairs[0].b, 1);
        }
    }
}

TEST(MatchFeatures, EqualBestGoesToTheLaterAndManyMayShareOne)
{
    // Two identical candidates: the later is best, the earlier second, ratio 1 > 0.97.
    EXPECT_TRUE(match({withDot(0.0f, 0.0f, 1.0f)}, {withDot(1.0f, 0.0f, 0.5f), withDot(2.0f, 0.0f, 0.5f)}).empty());
    // Far-apart second candidates do not count: both a's take b[0].
    const auto pairs = match({withDot(10.0f, 10.0f, 1.0f), withDot(12.0f, 10.0f, 1.0f)},
                             {withDot(11.0f, 10.0f, 1.0f), withDot(40.0f, 10.0f, 1.0f)});
    // b[1] lies 30 and 28 pixels from the two a's, outside the distance, so neither a has a second
    // candidate; nothing stops both from taking b[0].
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].a, 0);
    EXPECT_EQ(pairs[0].b, 0);
    EXPECT_EQ(pairs[1].a, 1);
    EXPECT_EQ(pairs[1].b, 0);
}

TEST(MatchFeatures, AMinimumSimilarityRefusesWeakBestCandidates)
{
    const std::vector<Feature> a = {withDot(20.0f, 20.0f, 1.0f)};
    struct Case {
        float dot;
        float minimum;
        bool emitted;
    };
    // g = (1 + dot) / 2: dot 0.8 is g 0.9.
    for (const Case c : {Case{0.8f, 0.0f, true}, Case{0.8f, 0.89f, true}, Case{0.8f, 0.91f, false}, Case{-0.5f, 0.0f, true}}) {
        // Dot 0.8 gives g 0.9, which passes a minimum of 0.89 but not 0.91; dot -0.5 (g 0.25) is
        // still emitted when the minimum is 0 and no second candidate exists.
        SCOPED_TRACE(testing::Message() << "dot " << c.dot << " minimum " << c.minimum);
        std::vector<FeatureMatch> out(1);
        EXPECT_EQ(matchFeatures(a, std::vector<Feature>{withDot(22.0f, 20.0f, c.dot)}, out, c.minimum), c.emitted ? 1 : 0);
    }
}

TEST(MatchFeatures, AllAntiCorrelatedCandidatesAreAmbiguous)
{
    // Two candidates with g = 0 count as ambiguous, while a lone g = 0 candidate is still emitted.
    EXPECT_TRUE(match({withDot(0.0f, 0.0f, 1.0f)}, {withDot(1.0f, 0.0f, -1.0f), withDot(2.0f, 0.0f, -1.0f)}).empty());
    EXPECT_EQ(match({withDot(0.0f, 0.0f, 1.0f)}, {withDot(1.0f, 0.0f, -1.0f)}).size(), 1u);
}

} // namespace
} // namespace tamblin::tracker
