#include "synth/SequenceGenerator.h"
#include "synth/SequenceWriter.h"
#include "synth/TruthSurface.h"

#include "tracker/CameraGeometry.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace tamblin::synth {
namespace {

SequenceOptions objectOrbit(int frames)
{
    SequenceOptions options;
    options.scene = SceneKind::Object;
    options.texture = TextureKind::Noise;
    options.frames = frames;
    options.width = 640;
    options.height = 360;
    options.degrees = 90;
    return options;
}

// Colour of a frame at a sub-pixel position, bilinear between pixel centres.
std::array<float, 3> sampleFrame(const std::vector<std::uint8_t>& bgra, int width, tracker::Point2 at)
{
    const int x = static_cast<int>(at.x);
    const int y = static_cast<int>(at.y);
    const float fx = at.x - static_cast<float>(x);
    const float fy = at.y - static_cast<float>(y);
    std::array<float, 3> rgb{};
    for (std::size_t c = 0; c < 3; ++c) {
        const auto value
            = [&](int px, int py) { return static_cast<float>(bgra[4 * static_cast<std::size_t>(py * width + px) + 2 - c]); };
        rgb[c] = (1 - fy) * ((1 - fx) * value(x, y) + fx * value(x + 1, y))
            + fy * ((1 - fx) * value(x, y + 1) + fx * value(x + 1, y + 1));
    }
    return rgb;
}

// The true surface is what the frames show: each sample's colour is the
// colour the frames have where it projects, hidden parts (the roof under the
// tower, the ground under the building) have no samples, and every sample
// lies within the reach asked for.
TEST(SynthObjectScene, TrueSurfaceSamplesHaveTheColoursTheFramesShowThere)
{
    const SequenceGenerator generator(objectOrbit(3));
    const std::vector<SurfaceSample> samples = seenSurfaceSamples(generator, 0.03f, 1.5f);
    ASSERT_GT(samples.size(), 2000u);
    const Vec3 centre = SyntheticScene::kObjectCentre;
    std::vector<std::uint8_t> frame(640 * 360 * 4);
    generator.render(0, frame.data());
    const CameraPose camera = generator.pose(0);
    std::vector<float> differences;
    for (const SurfaceSample& sample : samples) {
        EXPECT_LE(std::abs(sample.position[0] - centre[0]), 1.5f);
        EXPECT_LE(std::abs(sample.position[2] - centre[2]), 1.5f);
        EXPECT_NEAR(tracker::norm(sample.normal), 1.0f, 1e-4f);
        const bool underTower = std::abs(sample.position[1] - centre[1]) < 1e-4f && sample.position[0] > 0.1f
            && sample.position[0] < 0.5f && sample.position[2] > 4.6f && sample.position[2] < 5.0f;
        const bool underBuilding = sample.position[1] > 0.79f && sample.position[0] > -0.69f && sample.position[0] < 0.49f
            && sample.position[2] > 4.61f && sample.position[2] < 5.39f;
        EXPECT_FALSE(underTower || underBuilding) << sample.position[0] << " " << sample.position[1] << " " << sample.position[2];
        // Facing the camera that sees it: the normal turns toward frame 0
        // wherever frame 0 sees the sample.
        if (!generator.scene().visibleFrom(camera.centre, sample.position)) {
            continue;
        }
        const tracker::Point2 pixel
            = tracker::projectPoint(generator.intrinsics(), camera.rotation, camera.centre, sample.position);
        if (pixel.x < 1 || pixel.y < 1 || pixel.x > 638 || pixel.y > 358) {
            continue;
        }
        EXPECT_LT(tracker::dot(sample.normal, tracker::sub(sample.position, camera.centre)), 0.0f);
        const std::array<float, 3> seen = sampleFrame(frame, 640, pixel);
        for (std::size_t c = 0; c < 3; ++c) {
            differences.push_back(std::abs(seen[c] - static_cast<float>(sample.colour[c])));
        }
    }
    ASSERT_GT(differences.size(), 1500u);
    std::sort(differences.begin(), differences.end());
    // Between pixel centres the frame is interpolated, the texture is not:
    // most colours agree closely, a few at blob edges less.
    EXPECT_LT(differences[differences.size() / 2], 3.0f);
    EXPECT_LT(differences[differences.size() * 9 / 10], 12.0f);
}

// The writer puts the samples beside the frames and names them in the
// description; the room scene has none.
TEST(SynthObjectScene, ObjectSequencesCarryTheirTrueSurface)
{
    test::TempDir dir;
    const SequenceOptions options = objectOrbit(2);
    std::string error;
    ASSERT_TRUE(writeSequence(SequenceGenerator(options), dir.file("object"), &error)) << error;
    const auto doc = nlohmann::json::parse(test::readFile(dir.file("object/sequence.json")));
    EXPECT_EQ(doc["generator"]["scene"], "object");
    ASSERT_EQ(doc["groundTruth"]["surface"], "surface.ply");
    const std::string ply = test::readFile(dir.file("object/surface.ply"));
    const std::size_t count = seenSurfaceSamples(SequenceGenerator(options), kTruthSpacing, kTruthReach).size();
    EXPECT_GT(count, 10000u);
    EXPECT_NE(ply.find("element vertex " + std::to_string(count) + "\n"), std::string::npos);
    EXPECT_EQ(ply.size() - ply.find("end_header\n") - 11, count * 27);

    SequenceOptions room = options;
    room.scene = SceneKind::Room;
    room.width = 64;
    room.height = 36;
    ASSERT_TRUE(writeSequence(SequenceGenerator(room), dir.file("room"), &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.file("room/surface.ply")));
    EXPECT_FALSE(nlohmann::json::parse(test::readFile(dir.file("room/sequence.json")))["groundTruth"].contains("surface"));
}

} // namespace
} // namespace tamblin::synth
