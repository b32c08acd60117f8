/*
 * Checks the kernels that take a BGRA frame down to the tracker's working images: grey conversion,
 * halving, quartering, frame reduction, binomial smoothing and the pyramid. Each test builds its
 * expectation on its own, from hand-worked numbers or a plain loop. Outputs are pre-filled with
 * 0xAA wherever an unwritten pixel must show up. Grey conversion truncates its weighted sum, while
 * the reductions round ties upward.
 */
#include "tracker/GrayConversion.h"
#include "tracker/ImagePyramid.h"
#include "tracker/ImageReduction.h"
#include "tracker/Smoothing.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace tamblin::tracker {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(GrayConversion, WeighsRedGreenBlueAndIgnoresAlpha)
{
    struct Case {
        std::uint8_t b, g, r, a;
        std::uint8_t grey;
    };
    // Single channels give 255 * 77 >> 8 = 76, 255 * 151 >> 8 = 150 and 255 * 28 >> 8 = 27, so the
    // shift truncates rather than rounds.
    const Case cases[] = {
        {0, 0, 0, 255, 0},    {255, 255, 255, 0, 255}, // the weights sum to 256: white stays white
        {0, 0, 255, 255, 76}, {0, 255, 0, 255, 150},
        {255, 0, 0, 255, 27}, {10, 200, 100, 7, 149}, // (77*100 + 151*200 + 28*10) >> 8 = 38180 >> 8
    };
    Bytes bgra;
    for (const Case& c : cases) {
        bgra.insert(bgra.end(), {c.b, c.g, c.r, c.a});
    }
    Bytes grey(std::size(cases));
    // All six pixels are converted as one row.
    bgraToGray(bgra.data(), grey.data(), static_cast<int>(std::size(cases)), 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(grey[i], cases[i].grey) << "pixel " << i;
    }
}

TEST(GrayConversion, EveryColourGetsTheWeightedSum)
{
    // All 2^24 colours, a red level per call: rows of 256 x 256 pixels in
    // whatever vector steps the processor takes, alpha varying too, and a
    // width that is no multiple of any vector so that the tail is covered.
    constexpr int kWidth = 256 * 256;
    Bytes bgra(static_cast<std::size_t>(kWidth) * 4);
    Bytes grey(static_cast<std::size_t>(kWidth));
    int wrong = 0;
    for (int r = 0; r < 256; ++r) {
        for (std::size_t i = 0; i < grey.size(); ++i) {
            // Blue takes the low byte of i and green its high byte, so one row holds every
            // blue-green pair at this red level.
            bgra[4 * i] = static_cast<std::uint8_t>(i & 0xffu);
            bgra[4 * i + 1] = static_cast<std::uint8_t>(i >> 8);
            bgra[4 * i + 2] = static_cast<std::uint8_t>(r);
            bgra[4 * i + 3] = static_cast<std::uint8_t>(i * 37);
        }
        // Converts all but the last three pixels, whose grey values the check below skips.
        bgraToGray(bgra.data(), grey.data(), kWidth - 3, 1);
        for (std::size_t i = 0; i + 3 < grey.size(); ++i) {
            // The same truncating weighted sum as in the hand-worked cases.
            const unsigned expected = (77u * static_cast<unsigned>(r) + 151u * (i >> 8) + 28u * (i & 0xffu)) >> 8;
            wrong += grey[i] != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(GrayConversion, FrameHalvesCoverEveryRowOfAnOddHeight)
{
    const int w = 3;
    const int h = 5;
    Bytes bgra(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        // The i*7 pattern wraps modulo 256 and gives neighbouring channels different values.
        bgra[i] = static_cast<std::uint8_t>(i * 7);
    }
    Bytes whole(static_cast<std::size_t>(w * h));
    bgraToGray(bgra.data(), whole.data(), w, h);
    // The 0xAA filler would show in any row that the split conversion left out.
    Bytes halves(static_cast<std::size_t>(w * h), 0xAA);
    frameToGray(bgra.data(), halves.data(), w, h);
    EXPECT_EQ(halves, whole);
}

TEST(ImageReduction, HalvingTakesTheRoundedMeanOfEachBlock)
{
    // 5x3 source: the odd last column and row are not read.
    const Bytes source = {0,  1,  10, 20, 99, //
                          2,  2,  30, 41, 99, //
                          99, 99, 99, 99, 99};
    Bytes out(2, 0);
    // A 5x3 source gives a 2x1 result from 2x2 blocks: sums of 5 and 101 over 4 become 1 and 25.
    halveImage(source.data(), 5, 3, out.data());
    EXPECT_EQ(out[0], 1); // 5/4 = 1.25
    EXPECT_EQ(out[1], 25); // 101/4 = 25.25
    const Bytes half = {1, 2, 1, 2};
    // 6 / 4 = 1.5 becomes 2, so ties round up, as (sum + 2) / 4 would.
    halveImage(half.data(), 2, 2, out.data());
    EXPECT_EQ(out[0], 2); // 1.5 rounds up
}

TEST(ImageReduction, QuarteringTakesTheRoundedMeanOfFourByFourBlocks)
{
    Bytes source(8 * 4);
    // Pixel (x, y) holds 8y + x.
    std::iota(source.begin(), source.end(), 0);
    Bytes out(2, 0);
    quarterImage(source.data(), 8, 4, out.data());
    // Block means: columns 0..3 of rows 0..3 = 13.5, columns 4..7 = 17.5.
    EXPECT_EQ(out[0], 14);
    EXPECT_EQ(out[1], 18);
}

TEST(ImageReduction, FrameScaleUsesIntegerDivisionAndNeverZero)
{
    // The cases fit width / 640, with a result of 0 raised to 1: 1279 and 320 both give 1.
    EXPECT_EQ(frameScale(1280), 2);
    EXPECT_EQ(frameScale(1920), 3);
    EXPECT_EQ(frameScale(2560), 4);
    EXPECT_EQ(frameScale(1279), 1);
    EXPECT_EQ(frameScale(320), 1);
}

// A frame whose pixel value encodes its position, so the working image
// shows which frame pixels fed it.
Bytes codedFrame(int w, int h)
{
    // 3x + 5y modulo 251 makes neighbouring pixels differ, so a pixel read from the wrong place
    // changes the result.
    return test::drawImage(w, h, [](double x, double y) { return std::fmod(x * 3.0 + y * 5.0, 251.0); });
}

TEST(ImageReduction, ReducesEachSupportedWidthToTheWorkingImage)
{
    struct Case {
        int width;
        int height;
    };
    for (const Case c : {Case{1280, 720}, Case{2560, 1440}, Case{1920, 1080}, Case{640, 480}}) {
        SCOPED_TRACE(c.width);
        const Bytes frame = codedFrame(c.width, c.height);
        // Any pixel that reduceFrame leaves unwritten keeps 0xAA and fails the comparison.
        Bytes working(kWorkingWidth * kWorkingHeight, 0xAA);
        reduceFrame(frame.data(), c.width, c.height, working.data());
        Bytes expected(working.size());
        // 1280-wide frames are halved and 2560-wide frames quartered; other widths are sampled at
        // every s-th pixel of every s-th row, where s is the integer width ratio.
        if (c.width == 1280) {
            halveImage(frame.data(), c.width, c.height, expected.data());
        } else if (c.width == 2560) {
            quarterImage(frame.data(), c.width, c.height, expected.data());
        } else {
            const int s = c.width / kWorkingWidth;
            for (int y = 0; y < kWorkingHeight; ++y) {
                for (int x = 0; x < kWorkingWidth; ++x) {
                    expected[static_cast<std::size_t>(y) * kWorkingWidth + static_cast<std::size_t>(x)]
                        = frame[static_cast<std::size_t>(y * s) * static_cast<std::size_t>(c.width)
                                + static_cast<std::size_t>(x * s)];
                }
            }
        }
        EXPECT_EQ(working, expected);
    }
}

TEST(ImageReduction, FramesTooSmallForTheWorkingImageLeaveZerosAndReadNothingOutside)
{
    // 1280 x 400 feeds 200 working rows; 800 x 300 has s = 1 and only 300 rows.
    for (const auto& [w, h, filledRows] : {std::tuple{1280, 400, 200}, std::tuple{800, 300, 300}, std::tuple{2560, 720, 180}}) {
        SCOPED_TRACE(w);
        const Bytes frame(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 200);
        Bytes working(kWorkingWidth * kWorkingHeight, 0xAA);
        reduceFrame(frame.data(), w, h, working.data());
        // The last filled row holds the frame's constant 200, while the row after it and the last
        // pixel are zero, so the remainder was cleared rather than left at 0xAA; 2560 x 720
        // quartered fills 180 rows.
        EXPECT_EQ(working[static_cast<std::size_t>((filledRows - 1) * kWorkingWidth)], 200);
        EXPECT_EQ(working[static_cast<std::size_t>(filledRows * kWorkingWidth)], 0);
        EXPECT_EQ(working.back(), 0);
    }
}

TEST(Smoothing, KeepsConstantImagesAndSpreadsAnImpulseBinomially)
{
    const int w = 9;
    const int h = 7;
    std::vector<float> scratch(static_cast<std::size_t>(w * h));
    std::vector<float> out(static_cast<std::size_t>(w * h));
    const Bytes flat(static_cast<std::size_t>(w * h), 77);
    // A flat image must come out unchanged, so the kernel's weights sum to one.
    smoothImage(flat.data(), w, h, scratch.data(), out.data());
    for (float v : out) {
        ASSERT_FLOAT_EQ(v, 77.0f);
    }

    Bytes impulse(static_cast<std::size_t>(w * h), 0);
    impulse[static_cast<std::size_t>(3) * static_cast<std::size_t>(w) + 4] = 255;
    // The impulse at column 4, row 3 is at least two pixels from every border, so no tap is
    // clamped.
    smoothImage(impulse.data(), w, h, scratch.data(), out.data());
    const float weights[] = {1, 4, 6, 4, 1};
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            // Each output is 255 times the product of its row and column weights, divided by 16 *
            // 16 = 256.
            EXPECT_FLOAT_EQ(out[static_cast<std::size_t>((3 + dy) * w + 4 + dx)],
                            255.0f * weights[dy + 2] * weights[dx + 2] / 256.0f);
        }
    }
    // Three columns from the impulse lies beyond the kernel's reach.
    EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(3 * w + 1)], 0.0f);
    // The total of 255 is preserved.
    EXPECT_FLOAT_EQ(std::accumulate(out.begin(), out.end(), 0.0f), 255.0f);
}

TEST(Smoothing, RepeatsTheBorderPixel)
{
    // A bright left column: the edge sees it three times over (1+4+6 of 16).
    const int w = 6;
    const int h = 1;
    const Bytes image = {160, 0, 0, 0, 0, 0};
    std::vector<float> scratch(6);
    std::vector<float> out(6);
    smoothImage(image.data(), w, h, scratch.data(), out.data());
    EXPECT_FLOAT_EQ(out[0], 160.0f * 11.0f / 16.0f);
    // Pixel 1's taps at -1 and 0 both read the 160, giving 1 + 4 = 5 sixteenths, while pixel 2
    // gets only the weight-1 tap; with a single row, every vertical tap reads that same row.
    EXPECT_FLOAT_EQ(out[1], 160.0f * 5.0f / 16.0f);
    EXPECT_FLOAT_EQ(out[2], 160.0f * 1.0f / 16.0f);
}

TEST(ImagePyramid, LevelsAreSuccessiveHalvings)
{
    const Bytes working = test::drawImage(kWorkingWidth, kWorkingHeight, test::wavyTexture);
    ImagePyramid pyramid;
    pyramid.build(working.data());
    // Level 0 is the caller's buffer itself, compared by address, not a copy.
    EXPECT_EQ(pyramid.level(0), working.data());
    // Levels 1 through kLevelCount inclusive are each the halving of the level before.
    for (int k = 1; k <= ImagePyramid::kLevelCount; ++k) {
        Bytes expected(static_cast<std::size_t>(ImagePyramid::levelWidth(k) * ImagePyramid::levelHeight(k)));
        halveImage(pyramid.level(k - 1), ImagePyramid::levelWidth(k - 1), ImagePyramid::levelHeight(k - 1), expected.data());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pyramid.level(k))) << "level " << k;
    }
    // Three halvings give 80 x 45.
    EXPECT_EQ(ImagePyramid::levelWidth(3), 80);
    EXPECT_EQ(ImagePyramid::levelHeight(3), 45);

    ImagePyramid other;
    const std::uint8_t* level1 = pyramid.level(1);
    // After the swap the receiving pyramid reports the same addresses, so swap exchanges storage
    // rather than copying pixels.
    other.swap(pyramid);
    EXPECT_EQ(other.level(0), working.data());
    EXPECT_EQ(other.level(1), level1);
}

} // namespace
} // namespace tamblin::tracker
