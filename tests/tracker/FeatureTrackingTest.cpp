/*
 * Tests the tracking chain. makeTemplate samples an 8 x 8 weighted patch at a sub-pixel position,
 * along with its x, y and rotation Jacobians and their sums. alignTemplate fits a template's
 * position and angle into a second image and scores the fit. trackAndVerifyFeature runs this over
 * two pyramids and reports a score that callers compare against 0.8. patchCorrelation is the
 * normalised cross-correlation of clipped windows, and directCorrelation restates it in doubles as
 * a reference. Motion renders a turned and shifted block texture and predicts where each point
 * lands, so trackGrid can measure tracking error against truth.
 */
#include "tracker/FeatureTracking.h"
#include "tracker/PatchCorrelation.h"
#include "tracker/TemplateAlignment.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace tamblin::tracker {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The block texture at working size, the reference image for most tests.
Bytes texture() { return test::drawImage(kWorkingWidth, kWorkingHeight, test::blockTexture); }

// The texture turned by `degrees` about (cx, cy) and then shifted by (sx, sy).
struct Motion {
    double sx = 0.0;
    double sy = 0.0;
    double degrees = 0.0;
    double cx = 320.0;
    double cy = 180.0;

    double angle() const { return degrees * std::numbers::pi / 180.0; }
    // Where a point of the first image lands in the second.
    Point2 apply(double x, double y) const
    {
        // The point is rotated about (cx, cy), then shifted by (sx, sy).
        const double c = std::cos(angle());
        const double s = std::sin(angle());
        return {static_cast<float>(cx + c * (x - cx) - s * (y - cy) + sx),
                static_cast<float>(cy + s * (x - cx) + c * (y - cy) + sy)};
    }
    Bytes draw() const
    {
        const double c = std::cos(angle());
        const double s = std::sin(angle());
        return test::drawImage(kWorkingWidth, kWorkingHeight, [&](double x, double y) {
            // The inverse of apply: each output pixel removes the shift, then turns back by the
            // angle to find where to sample the original texture.
            const double ux = x - sx - cx;
            const double uy = y - sy - cy;
            return test::blockTexture(cx + c * ux + s * uy, cy - s * ux + c * uy);
        });
    }
};

TEST(MakeTemplate, WeighsTheWarpJacobiansOfARamp)
{
    // I = 2x + 3y: gx = 2 and gy = 3 everywhere, and the rotation term is
    // dy * gx - dx * gy.
    const Bytes ramp = test::drawImage(40, 40, [](double x, double y) { return 2.0 * x + 3.0 * y; });
    // The centre (20, 18.5) lies on a half pixel in y, so the patch is sampled between rows.
    const TrackingTemplate t = makeTemplate(ramp.data(), 40, 40, 20.0f, 18.5f);
    double sumWeights = 0.0;
    double thetaTheta = 0.0;
    std::size_t k = 0;
    // The patch spans offsets -4 to 3, and k runs row-major over its 64 pixels.
    for (int dy = -4; dy <= 3; ++dy) {
        for (int dx = -4; dx <= 3; ++dx, ++k) {
            const float w = 0.08865384f * std::exp(-static_cast<float>(dx * dx + dy * dy) * 0.024691358f);
            // The rotation Jacobian is dy * gx - dx * gy, which with gx = 2 and gy = 3 is 2dy -
            // 3dx.
            const float gTheta = static_cast<float>(dy * 2 - dx * 3);
            EXPECT_NEAR(t.weightedX[k], w * 2.0f, 1e-5f);
            EXPECT_NEAR(t.weightedY[k], w * 3.0f, 1e-5f);
            EXPECT_NEAR(t.weightedTheta[k], w * gTheta, 1e-4f);
            // The tolerance of 0.51 covers the ramp's rounding to bytes.
            EXPECT_NEAR(t.values[k], 2.0f * (20.0f + static_cast<float>(dx)) + 3.0f * (18.5f + static_cast<float>(dy)), 0.51f);
            sumWeights += w;
            thetaTheta += w * gTheta * gTheta;
        }
    }
    // The gradients are constant, so the weighted sums are gx squared, gx * gy and gy squared
    // times the total weight: 4, 6 and 9 times sumWeights.
    EXPECT_NEAR(t.gxx, 4.0 * sumWeights, 1e-4);
    EXPECT_NEAR(t.gxy, 6.0 * sumWeights, 1e-4);
    EXPECT_NEAR(t.gyy, 9.0 * sumWeights, 1e-4);
    // Hessian element 0 is the rotation-rotation sum, and the matrix is symmetric.
    EXPECT_NEAR(t.hessian[0], thetaTheta, 1e-2);
    EXPECT_EQ(t.hessian[1], t.hessian[3]);
}

// H is summed in float. The reference sums the same per-pixel Jacobians in
// double: over templates at every level of two textures, at sub-pixel
// positions, the float sums stay within a few parts in a million of the
// reference, and the conditioning limits (eigenvalue ratio 50 and 1)
// decide alike for every template.
TEST(MakeTemplate, FloatSumsMatchDoubleSums)
{
    double worst = 0.0;
    int templates = 0;
    int sameDecision = 0;
    for (const auto& draw : {test::wavyTexture, test::blockTexture}) {
        const Bytes image = test::drawImage(kWorkingWidth, kWorkingHeight, draw);
        ImagePyramid pyramid;
        pyramid.build(image.data());
        for (int level = 0; level <= ImagePyramid::kLevelCount; ++level) {
            const int w = ImagePyramid::levelWidth(level);
            const int h = ImagePyramid::levelHeight(level);
            // Sub-pixel positions step 3.7 rows and 4.9 columns from (8.6, 8.3) and stop 8 pixels
            // before the far edges.
            for (int row = 0; 8.3f + 3.7f * static_cast<float>(row) < static_cast<float>(h - 8); ++row) {
                for (int column = 0; 8.6f + 4.9f * static_cast<float>(column) < static_cast<float>(w - 8); ++column) {
                    const float x = 8.6f + 4.9f * static_cast<float>(column);
                    const float y = 8.3f + 3.7f * static_cast<float>(row);
                    const TrackingTemplate t = makeTemplate(pyramid.level(level), w, h, x, y);
                    std::array<double, 9> reference{};
                    std::size_t k = 0;
                    for (int dy = -4; dy <= 3; ++dy) {
                        for (int dx = -4; dx <= 3; ++dx, ++k) {
                            const double weight = 0.08865384 * std::exp(-(dx * dx + dy * dy) * 0.024691358);
                            // Dividing the weighted Jacobians by the weight recovers per-pixel
                            // (theta, x, y) values, which are summed again in double with the same
                            // order as hessian.
                            const double j[3] = {t.weightedTheta[k] / weight, t.weightedX[k] / weight, t.weightedY[k] / weight};
                            for (std::size_t r = 0; r < 3; ++r) {
                                for (std::size_t c = 0; c < 3; ++c) {
                                    reference[3 * r + c] += weight * j[r] * j[c];
                                }
                            }
                        }
                    }
                    // Errors are relative to the largest diagonal term, but never to less than 1,
                    // so near-flat templates are not judged against tiny sums.
                    const double scale = std::max({reference[0], reference[4], reference[8], 1.0});
                    for (std::size_t e = 0; e < 9; ++e) {
                        worst = std::max(worst, std::abs(t.hessian[e] - reference[e]) / scale);
                    }
                    // Eigenvalues of [[xx, xy], [xy, yy]] are half ± spread; for xx = 100, yy = 4,
                    // xy = 0 they are 4 and 100, ratio 25, which passes.
                    const auto conditioned = [](double xx, double xy, double yy) {
                        const double half = (xx + yy) / 2.0;
                        const double spread = std::sqrt((xx - yy) * (xx - yy) / 4.0 + xy * xy);
                        return half - spread >= 1.0 && (half + spread) / (half - spread) <= 50.0;
                    };
                    ++templates;
                    sameDecision += conditioned(t.gxx, t.gxy, t.gyy) == conditioned(reference[4], reference[5], reference[8]);
                }
            }
        }
    }
    ASSERT_GT(templates, 10000);
    EXPECT_LT(worst, 5e-6) << "worst error relative to the largest diagonal term";
    EXPECT_EQ(sameDecision, templates);
    // The worst error is kept as a test property so reports show the measured margin.
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.2e", worst);
    RecordProperty("worst_relative_error", figure);
}

TEST(AlignTemplate, RefusesFlatAndEdgeOnlyPatches)
{
    const Bytes flat(64 * 64, 120);
    // A vertical edge: strong x gradient, none along y.
    const Bytes edge = test::drawImage(64, 64, [](double x, double) { return x < 32.0 ? 40.0 : 200.0; });
    for (const Bytes* image : {&flat, &edge}) {
        float x = 32.0f;
        float y = 32.0f;
        float theta = 0.0f;
        // Both images lack gradient in at least one direction: the flat one has none and the edge
        // none along y. Alignment returns -1 and leaves the position untouched.
        EXPECT_EQ(alignTemplate(image->data(), image->data(), 64, 64, 32.0f, 32.0f, x, y, theta, 9, 2), -1.0f);
        EXPECT_EQ(x, 32.0f);
    }
}

TEST(AlignTemplate, ScoresAPerfectFitAsOne)
{
    const Bytes image = texture();
    // A cell corner.
    float x = 192.0f;
    float y = 144.0f;
    float theta = 0.0f;
    // (192, 144) is a texture cell corner; aligning the image with itself must score 1 and keep
    // the position and a zero angle.
    EXPECT_FLOAT_EQ(alignTemplate(image.data(), image.data(), kWorkingWidth, kWorkingHeight, 192.0f, 144.0f, x, y, theta, 23, 2),
                    1.0f);
    EXPECT_NEAR(x, 192.0f, 1e-3f);
    EXPECT_NEAR(theta, 0.0f, 1e-4f);
}

TEST(AlignTemplate, NeverSamplesOutsideTheImage)
{
    // A template at the corner and a large allowed displacement: the
    // alignment may walk off the image and must only see clamped pixels.
    const Bytes image = test::drawImage(24, 24, test::wavyTexture);
    float x = 2.0f;
    float y = 2.0f;
    float theta = 0.3f;
    // The start is 3 pixels off the template in each axis with a 0.3 rotation and a wide
    // displacement on a 24 x 24 image; only a finite score is required.
    const float score = alignTemplate(image.data(), image.data(), 24, 24, 5.0f, 5.0f, x, y, theta, 40, 2);
    EXPECT_TRUE(std::isfinite(score));
}

// Tracks the interior cell corners (the corners a detector would pick)
// through the motion; answers how many were accepted and the worst
// position error among them.
struct TrackingOutcome {
    int accepted = 0;
    int tried = 0;
    float worstError = 0.0f;
};

TrackingOutcome trackGrid(const Motion& motion)
{
    const Bytes before = texture();
    const Bytes after = motion.draw();
    ImagePyramid previous;
    ImagePyramid current;
    previous.build(before.data());
    current.build(after.data());
    TrackingOutcome outcome;
    // The grid runs over 21 x 10 = 210 interior cell corners.
    for (int j = 3; j < 13; ++j) {
        for (int i = 3; i < 24; ++i) {
            ++outcome.tried;
            const double x = i * test::kCellSize;
            const double y = j * test::kCellSize;
            const TrackResult r = trackAndVerifyFeature(previous, current, static_cast<float>(x), static_cast<float>(y));
            // Only features scoring above 0.8 count as accepted, and only they are checked against
            // Motion::apply.
            if (r.score > 0.8f) {
                const Point2 truth = motion.apply(x, y);
                ++outcome.accepted;
                outcome.worstError = std::max(outcome.worstError, std::hypot(r.x - truth.x, r.y - truth.y));
            }
        }
    }
    return outcome;
}

TEST(TrackFeature, FollowsSubpixelShiftsAndSmallRotationsWithinATenthOfAPixel)
{
    const Motion motions[] = {
        {0.3, -0.6}, {1.7, 0.4}, {-3.2, 2.5}, {6.4, -5.1}, {11.3, 4.7}, {0.0, 0.0, 2.0}, {1.2, -0.8, -2.0}, {-0.4, 0.9, 2.5},
    };
    for (const Motion& motion : motions) {
        SCOPED_TRACE(testing::Message() << "shift " << motion.sx << "," << motion.sy << " turn " << motion.degrees);
        const TrackingOutcome outcome = trackGrid(motion);
        // With 210 tried, the integer bound asks for at least 199 acceptances.
        EXPECT_GE(outcome.accepted, outcome.tried * 95 / 100);
        EXPECT_LT(outcome.worstError, 0.1f);
    }
}

TEST(TrackFeature, UsesNoLevelForAFeatureFivePixelsFromTheBorder)
{
    const Bytes image = texture();
    ImagePyramid pyramid;
    pyramid.build(image.data());
    // Each point lies 5 pixels from one side (634 = 640 - 6, 354 = 360 - 6); every level is
    // refused, so the score is 0 and the position is unchanged.
    const Point2 nearBorder[] = {{5.0f, 180.0f}, {320.0f, 5.0f}, {634.0f, 180.0f}, {320.0f, 354.0f}};
    for (const Point2 p : nearBorder) {
        const TrackResult r = trackAndVerifyFeature(pyramid, pyramid, p.x, p.y);
        EXPECT_EQ(r.score, 0.0f) << p.x << "," << p.y;
        EXPECT_FLOAT_EQ(r.x, p.x);
        EXPECT_FLOAT_EQ(r.y, p.y);
    }
}

TEST(TrackFeature, AcceptanceRejectsAFeatureThatLandedOnOtherContent)
{
    const Bytes before = texture();
    // Same texture, but a flat square now covers the feature.
    Bytes after = before;
    // A flat 60 x 60 square over x 282 to 341 and y 138 to 197 covers the feature at (312, 168).
    for (int y = 138; y < 198; ++y) {
        for (int x = 282; x < 342; ++x) {
            after[static_cast<std::size_t>(y) * kWorkingWidth + static_cast<std::size_t>(x)] = 128;
        }
    }
    ImagePyramid previous;
    ImagePyramid current;
    previous.build(before.data());
    current.build(after.data());
    // Tracking onto the covered area must not pass the 0.8 acceptance, while the unchanged image
    // scores exactly 1.
    EXPECT_LE(trackAndVerifyFeature(previous, current, 312.0f, 168.0f).score, 0.8f);
    EXPECT_FLOAT_EQ(trackAndVerifyFeature(previous, previous, 312.0f, 168.0f).score, 1.0f);
}

TEST(PatchCorrelation, IsOneForAWindowWithItselfAndMinusOneForItsNegative)
{
    const Bytes image = texture();
    Bytes negative(image.size());
    std::transform(image.begin(), image.end(), negative.begin(),
                   [](std::uint8_t v) { return static_cast<std::uint8_t>(255 - v); });
    const auto correlate = [&](const Bytes& other, float xa, float ya, float xb, float yb) {
        return patchCorrelation(image.data(), kWorkingWidth, kWorkingHeight, other.data(), kWorkingWidth, kWorkingHeight, xa, ya,
                                xb, yb, 20);
    };
    // Both positions round to (100, 81), so the windows are identical; the negative flips every
    // deviation, giving -1.
    EXPECT_NEAR(correlate(image, 100.2f, 80.7f, 100.4f, 80.6f), 1.0f, 1e-5f);
    EXPECT_NEAR(correlate(negative, 100.0f, 80.0f, 100.0f, 80.0f), -1.0f, 1e-5f);
    // Clipped windows at a corner still correlate with themselves.
    EXPECT_NEAR(correlate(image, 0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 1e-5f);
    EXPECT_LT(correlate(image, 100.0f, 80.0f, 300.0f, 200.0f), 0.9f);
}

// The definition spelled out in doubles: windows around rounded positions
// clipped to columns [0, w - 1) and rows [0, h - 1), moments of each whole
// window, products over the common extent aligned at the top-left corners.
double directCorrelation(const Bytes& a, const Bytes& b, float xa, float ya, float xb, float yb, int window)
{
    struct Extent {
        int left, top, width, height;
    };
    // Window 20 at rounded centre 100 spans columns 90 to 110, 21 pixels; at centre 0 it clips to
    // columns 0 to 10, 11 pixels.
    const auto place = [window](float x, float y) {
        const int half = window / 2;
        const int cx = static_cast<int>(std::floor(x + 0.5f));
        const int cy = static_cast<int>(std::floor(y + 0.5f));
        const int left = std::max(cx - half, 0);
        const int top = std::max(cy - half, 0);
        // The upper clip is w - 1 and h - 1, so the last column and row are never in a window.
        return Extent{left, top, std::max(0, std::min(cx + half + 1, kWorkingWidth - 1) - left),
                      std::max(0, std::min(cy + half + 1, kWorkingHeight - 1) - top)};
    };
    const auto at = [](const Bytes& image, int x, int y) {
        return static_cast<double>(image[static_cast<std::size_t>(y) * kWorkingWidth + static_cast<std::size_t>(x)]);
    };
    const auto moments = [&at](const Bytes& image, Extent e) {
        double sum = 0.0;
        double squares = 0.0;
        for (int y = 0; y < e.height; ++y) {
            for (int x = 0; x < e.width; ++x) {
                sum += at(image, e.left + x, e.top + y);
                squares += at(image, e.left + x, e.top + y) * at(image, e.left + x, e.top + y);
            }
        }
        const double n = e.width * e.height;
        return std::array<double, 2>{sum / n, squares / n - (sum / n) * (sum / n)};
    };
    const Extent ea = place(xa, ya);
    const Extent eb = place(xb, yb);
    const auto [meanA, varianceA] = moments(a, ea);
    const auto [meanB, varianceB] = moments(b, eb);
    double cross = 0.0;
    // The cross sum covers only the smaller of the two extents, aligned at their top-left corners,
    // while each variance uses its whole window.
    for (int y = 0; y < std::min(ea.height, eb.height); ++y) {
        for (int x = 0; x < std::min(ea.width, eb.width); ++x) {
            cross += (at(a, ea.left + x, ea.top + y) - meanA) * (at(b, eb.left + x, eb.top + y) - meanB);
        }
    }
    // Variance times pixel count is each window's sum of squared deviations, so this is the
    // correlation coefficient when the extents match.
    return cross / std::sqrt(varianceA * ea.width * ea.height * varianceB * eb.width * eb.height);
}

TEST(PatchCorrelation, EqualsTheDirectSumsInsideAndAtTheBorders)
{
    const Bytes image = test::drawImage(kWorkingWidth, kWorkingHeight, test::wavyTexture);
    const Bytes other = Motion{2.6, -1.3, 4.0}.draw();
    struct Case {
        float xa, ya, xb, yb;
        int window;
    };
    // Whole windows, windows clipped on every side (to different sizes in
    // the two images), the last rows and columns, and a wider window.
    const Case cases[]
        = {{100.2f, 80.7f, 102.9f, 79.4f, 20}, {5.0f, 6.0f, 12.0f, 30.0f, 20},     {634.6f, 354.2f, 600.0f, 300.0f, 20},
           {320.0f, 2.0f, 320.0f, 357.0f, 20}, {1.0f, 180.0f, 638.0f, 181.0f, 20}, {200.0f, 200.0f, 203.5f, 201.5f, 40}};
    // Each case compares the tracker's float result to the double reference within 1e-5.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xa << "," << c.ya << " against " << c.xb << "," << c.yb << " window " << c.window);
        const double expected = directCorrelation(image, other, c.xa, c.ya, c.xb, c.yb, c.window);
        EXPECT_NEAR(patchCorrelation(image.data(), kWorkingWidth, kWorkingHeight, other.data(), kWorkingWidth, kWorkingHeight,
                                     c.xa, c.ya, c.xb, c.yb, c.window),
                    expected, 1e-5);
    }
}

TEST(PatchCorrelation, FlatOrEmptyWindowsGiveZero)
{
    const Bytes image = texture();
    const Bytes flat(image.size(), 50);
    // A flat window has zero variance, and the result is defined as 0 rather than a division by
    // zero; a centre at y = 900 leaves no rows, which also gives 0.
    EXPECT_EQ(patchCorrelation(image.data(), kWorkingWidth, kWorkingHeight, flat.data(), kWorkingWidth, kWorkingHeight, 100, 100,
                               100, 100, 20),
              0.0f);
    // Far outside: no rows at all.
    EXPECT_EQ(patchCorrelation(image.data(), kWorkingWidth, kWorkingHeight, image.data(), kWorkingWidth, kWorkingHeight, 100, 900,
                               100, 100, 20),
              0.0f);
}

} // namespace
} // namespace tamblin::tracker
