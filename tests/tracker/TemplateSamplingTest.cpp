#include "tracker/TemplateSampling.h"
#include "tracker/BilinearSample.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tamblin::tracker {
namespace {

// The fast samplers (vector gathers where the processor has them) must give
// exactly what sampleBilinear gives, sample for sample, wherever the
// template alignment calls them: any other value would move tracks.
constexpr int kWidth = 97;
constexpr int kHeight = 61;

std::vector<std::uint8_t> noiseImage()
{
    // Every grey level from 0 to 255 occurs, so byte order and sign
    // mistakes cannot hide behind a smooth image.
    return test::drawImage(kWidth, kHeight, [](double x, double y) {
        const auto h = static_cast<unsigned>(x * 7919.0 + y * 104729.0 + x * y * 31.0);
        return static_cast<double>((h * 2654435761u) >> 24);
    });
}

TEST(TemplateSampling, ShiftedBlockEqualsBilinearSamples)
{
    const std::vector<std::uint8_t> image = noiseImage();
    struct Case {
        int left;
        int top;
        float fx;
        float fy;
    };
    // Whole pixels, the corners of the area a block may start in, and
    // sub-pixel offsets at both ends of [0, 1) (binary fractions, so that
    // the reference positions carry exactly the same offsets).
    const Case cases[] = {{0, 0, 0.0f, 0.0f},
                          {3, 5, 0.25f, 0.75f},
                          {40, 20, 0.9990234375f, 0.0009765625f},
                          {kWidth - 11, 7, 0.5f, 0.5f},
                          {9, kHeight - 11, 0.125f, 0.875f},
                          {kWidth - 11, kHeight - 11, 0.3125f, 0.625f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block at " << c.left << "," << c.top << " + " << c.fx << "," << c.fy);
        std::array<float, 100> block{};
        sampleShiftedBlock(image.data(), kWidth, c.left, c.top, c.fx, c.fy, block.data());
        for (int j = 0; j < 10; ++j) {
            for (int i = 0; i < 10; ++i) {
                const float expected = sampleBilinear(image.data(), kWidth, kHeight, static_cast<float>(c.left + i) + c.fx,
                                                      static_cast<float>(c.top + j) + c.fy);
                EXPECT_EQ(block[static_cast<std::size_t>(10 * j + i)], expected) << i << "," << j;
            }
        }
    }
}

TEST(TemplateSampling, WarpedGridEqualsBilinearSamples)
{
    const std::vector<std::uint8_t> image = noiseImage();
    struct Case {
        float x;
        float y;
        float degrees;
    };
    // Unturned, slightly and strongly turned either way, and grids reaching
    // the edges, the last row included.
    const Case cases[]
        = {{48.0f, 30.0f, 0.0f},    {48.37f, 29.81f, 0.0f}, {20.6f, 15.2f, 3.0f}, {70.1f, 40.9f, -7.5f}, {50.5f, 33.3f, 45.0f},
           {30.2f, 25.7f, -120.0f}, {5.9f, 5.9f, 0.0f},     {90.9f, 53.9f, 0.0f}, {8.0f, 50.0f, 10.0f},  {48.0f, 56.5f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grid at " << c.x << "," << c.y << " turned " << c.degrees);
        const float angle = c.degrees * 3.14159265f / 180.0f;
        const float cs = std::cos(angle);
        const float sn = std::sin(angle);
        std::array<float, 64> grid{};
        sampleWarpedGrid(image.data(), kWidth, c.x, c.y, cs, sn, grid.data());
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < 8; ++i) {
                const float dx = static_cast<float>(i - 4);
                const float dy = static_cast<float>(row - 4);
                // The alignment's own position arithmetic, term by term.
                const float px = c.x + cs * dx + sn * dy;
                const float py = c.y - sn * dx + cs * dy;
                EXPECT_EQ(grid[static_cast<std::size_t>(8 * row + i)], sampleBilinear(image.data(), kWidth, kHeight, px, py))
                    << i << "," << row;
            }
        }
    }
}

} // namespace
} // namespace tamblin::tracker
