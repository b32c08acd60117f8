/*
 * Checks that the concurrent stages of one frame give exactly the results of their serial
 * counterparts. A 1280 x 720 BGRA frame is turned grey by frameToGray and by bgraToGray, and the
 * grey image is reduced by reduceFrame and by halveImage. Features are then tracked through
 * parallelFor and again one by one on the same pyramid. Each stage feeds the next, so each
 * comparison uses an output already shown equal to its serial result.
 */
#include "tracker/FeatureTracking.h"
#include "tracker/GrayConversion.h"
#include "tracker/ImageReduction.h"

#include "platform/Work.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamblin::tracker {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fan-out of one frame as the tracker runs it: the grey halves and the
// reduction halves as concurrent tasks, then one tracking task per feature
// reading the shared pyramids and writing only its own slot.
TEST(FrameFanOut, ConcurrentStagesMatchTheirSerialResults)
{
    const int w = 1280;
    const int h = 720;
    // Pixel i / 4 owns bytes i to i + 3, so all four channels of a pixel get the same texture
    // value.
    Bytes bgra(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < bgra.size(); ++i) {
        const std::size_t pixel = i / 4;
        const std::size_t x = pixel % w;
        const std::size_t y = pixel / w;
        // Sampling at half coordinates doubles the texture's scale in the full frame, so the
        // halved image carries it at its usual scale.
        bgra[i] = static_cast<std::uint8_t>(test::blockTexture(static_cast<double>(x) / 2.0, static_cast<double>(y) / 2.0));
    }
    Bytes grey(static_cast<std::size_t>(w) * h);
    frameToGray(bgra.data(), grey.data(), w, h);
    Bytes serialGrey(grey.size());
    bgraToGray(bgra.data(), serialGrey.data(), w, h);
    EXPECT_EQ(grey, serialGrey);

    // Both reductions write a working-size image, and the tracking below runs on it.
    Bytes working(kWorkingWidth * kWorkingHeight);
    reduceFrame(grey.data(), w, h, working.data());
    Bytes serialWorking(working.size());
    halveImage(grey.data(), w, h, serialWorking.data());
    EXPECT_EQ(working, serialWorking);

    ImagePyramid pyramid;
    pyramid.build(working.data());
    std::vector<Point2> points;
    // Odd cell multiples give 11 columns (3 to 23) by 5 rows (3 to 11), 55 points in all.
    for (int j = 3; j < 13; j += 2) {
        for (int i = 3; i < 24; i += 2) {
            points.push_back({static_cast<float>(i * test::kCellSize), static_cast<float>(j * test::kCellSize)});
        }
    }
    // Slots are allocated up front, so each task writes only results[i] and the vector never grows
    // while tasks run.
    std::vector<TrackResult> results(points.size());
    platform::work::parallelFor(
        0, points.size(), [&](std::size_t i) { results[i] = trackAndVerifyFeature(pyramid, pyramid, points[i].x, points[i].y); });
    // Exact equality requires the tracker to give the same floats whether it runs inside a task or
    // on this thread.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackResult serial = trackAndVerifyFeature(pyramid, pyramid, points[i].x, points[i].y);
        EXPECT_EQ(results[i].score, serial.score);
        EXPECT_EQ(results[i].x, serial.x);
        EXPECT_EQ(results[i].y, serial.y);
    }
}

} // namespace
} // namespace tamblin::tracker
