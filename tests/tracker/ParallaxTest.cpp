// Parallax since the last key frame and the colours it gives the features.
#include "tracker/FrameColour.h"
#include "tracker/ParallaxStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tamblin::tracker {
namespace {

constexpr Mat3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr int kKeyFrame = 2;
constexpr int kNow = 5;

// A feature seen at the principal point in the key frame and now `degrees`
// to the right of it, with its track.
struct Scenario {
    CameraIntrinsics k;
    std::vector<Track> tracks;
    std::vector<Feature> features;

    Feature& add(float degrees, int first = kKeyFrame, int last = kNow)
    {
        Track track(first, k.cx, k.cy, {0, 0, 0});
        for (int f = first + 1; f <= last; ++f) {
            track.append(k.cx, k.cy);
        }
        tracks.push_back(track);
        Feature feature;
        feature.x = k.cx + k.focal * std::tan(degrees * 3.1415927f / 180.0f);
        feature.y = k.cy;
        feature.trackId = static_cast<int>(tracks.size()) - 1;
        feature.colour = kUnclassifiedColour;
        features.push_back(feature);
        return features.back();
    }

    std::optional<float> measure(const Mat3& rotation = kIdentity)
    {
        return parallaxStatistics(k, {kKeyFrame, kNow, kIdentity, rotation}, features, tracks);
    }
};

TEST(ParallaxStatistics, AveragesTheMeasurableFeaturesAndColoursThem)
{
    Scenario s;
    s.add(6.0f);
    s.add(3.0f);
    s.add(5.0f);
    s.add(20.0f, kKeyFrame + 1); // track begun after the key frame
    s.add(20.0f, kKeyFrame, kNow - 1); // track not followed into this frame
    s.add(0.0f); // the same ray: no parallax
    Feature untracked;
    untracked.trackId = -1;
    s.features.push_back(untracked);

    const auto mean = s.measure();
    ASSERT_TRUE(mean.has_value());
    EXPECT_NEAR(*mean, (6.0f + 3.0f + 5.0f) / 3.0f, 1e-3f);
    EXPECT_EQ(s.features[0].colour, kHighParallaxColour);
    EXPECT_EQ(s.features[1].colour, kLowParallaxColour);
    // The ones not measured keep the colour they had.
    EXPECT_EQ(s.features[3].colour, kUnclassifiedColour);
    EXPECT_EQ(s.features[4].colour, kUnclassifiedColour);
    EXPECT_EQ(s.features[5].colour, kUnclassifiedColour);
}

TEST(ParallaxStatistics, NothingIsMeasuredWithoutRotationOrTracks)
{
    Scenario s;
    s.add(12.0f);
    EXPECT_FALSE(s.measure(Mat3{}).has_value());
    EXPECT_EQ(s.features[0].colour, kUnclassifiedColour);

    Scenario none;
    none.add(12.0f).trackId = -1;
    EXPECT_FALSE(none.measure().has_value());
}

TEST(FrameColour, AveragesTheBlockAndStaysInsideTheFrame)
{
    // 6x6 frame: red columns 0..2, blue columns 3..5.
    constexpr int kSide = 6;
    std::vector<std::uint8_t> bgra(kSide * kSide * 4);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)) * 4];
            p[0] = x < 3 ? 0 : 200;
            p[1] = 40;
            p[2] = x < 3 ? 160 : 0;
            p[3] = 255;
        }
    }
    const std::array<float, 3> middle = blockColour(bgra.data(), kSide, kSide, 1, 1);
    EXPECT_FLOAT_EQ(middle[0], 80.0f);
    EXPECT_FLOAT_EQ(middle[1], 40.0f);
    EXPECT_FLOAT_EQ(middle[2], 100.0f);
    // Hanging over the top-left and bottom-right corners: edge pixels repeat.
    const std::array<float, 3> topLeft = blockColour(bgra.data(), kSide, kSide, -2, -2);
    EXPECT_FLOAT_EQ(topLeft[0], 160.0f);
    EXPECT_FLOAT_EQ(topLeft[2], 0.0f);
    const std::array<float, 3> bottomRight = blockColour(bgra.data(), kSide, kSide, 4, 4);
    EXPECT_FLOAT_EQ(bottomRight[2], 200.0f);
}

} // namespace
} // namespace tamblin::tracker
