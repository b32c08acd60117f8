#include "Measures.h"
#include "SurfaceSamples.h"
#include "TexturedModel.h"

#include "support/TempDir.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>

namespace tamblin::measure {
namespace {

// Colour of the test pattern at (x, z): a ramp in red, another in green.
Eigen::Vector3d pattern(double x, double z) { return {100 + 100 * x, 50 + 150 * z, 80}; }

// Samples 2 cm apart over the unit square at height y = 0, facing up.
SurfaceSamples squareTruth()
{
    SurfaceSamples truth;
    for (int j = 0; j < 50; ++j) {
        for (int i = 0; i < 50; ++i) {
            const double x = (i + 0.5) / 50;
            const double z = (j + 0.5) / 50;
            truth.points.emplace_back(x, 0, z);
            truth.normals.emplace_back(0, -1, 0);
            truth.colours.push_back(pattern(x, z));
        }
    }
    truth.spacing = 0.02;
    return truth;
}

// The part x <= width of the unit square as two triangles at height
// `lift`, with a 64 x 64 texture of the pattern (or of its mirror image:
// v counted from the bottom instead of the top).
TexturedModel squareModel(double width, double lift, bool mirrored)
{
    QImage texture(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Eigen::Vector3d colour = pattern((x + 0.5) / 64, (y + 0.5) / 64);
            texture.setPixel(x, y,
                             qRgb(static_cast<int>(std::lround(colour[0])), static_cast<int>(std::lround(colour[1])),
                                  static_cast<int>(std::lround(colour[2]))));
        }
    }
    const auto corner = [&](double x, double z) { return Eigen::Vector3d(x, lift, z); };
    const auto uv = [&](double x, double z) { return Eigen::Vector2d(x, mirrored ? 1 - z : z); };
    TexturedModel model;
    model.textures.push_back(texture);
    model.corners.push_back({corner(0, 0), corner(width, 0), corner(width, 1)});
    model.uvs.push_back({uv(0, 0), uv(width, 0), uv(width, 1)});
    model.corners.push_back({corner(0, 0), corner(width, 1), corner(0, 1)});
    model.uvs.push_back({uv(0, 0), uv(width, 1), uv(0, 1)});
    model.texture = {0, 0};
    return model;
}

// Each way a model can miss the truth shows in the measure made for it, and
// only there.
TEST(ReconstructionMeasure, EachFaultShowsInItsOwnMeasure)
{
    struct Case {
        const char* name;
        double width;
        double lift;
        bool mirrored;
        // Expected shares at 5 mm and 5 cm, and the colour error's bound.
        double accuracy5mm, accuracy5cm, completeness5mm, completeness5cm;
        double colourAtMost;
        double colourAtLeast;
    };
    const Case cases[] = {
        {"exact", 1.0, 0.0, false, 1.0, 1.0, 1.0, 1.0, 1.5, 0.0},
        {"lifted 3 cm", 1.0, 0.03, false, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0},
        {"half of it", 0.5, 0.0, false, 1.0, 1.0, 0.5, 0.55, 1.5, 0.0},
        {"texture upside down", 1.0, 0.0, true, 1.0, 1.0, 1.0, 1.0, 1e9, 20.0},
    };
    const SurfaceSamples truth = squareTruth();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const Measures measures = measure(squareModel(row.width, row.lift, row.mirrored), truth, defaultThresholds());
        ASSERT_EQ(measures.thresholds, defaultThresholds());
        EXPECT_NEAR(measures.accuracy.front(), row.accuracy5mm, 0.02);
        EXPECT_NEAR(measures.accuracy.back(), row.accuracy5cm, 0.02);
        EXPECT_NEAR(measures.completeness.front(), row.completeness5mm, 0.02);
        EXPECT_NEAR(measures.completeness.back(), row.completeness5cm, 0.02);
        if (row.lift > kColourReach) {
            EXPECT_EQ(measures.colourPoints, 0u) << "no true point is near enough to compare colours";
        } else {
            EXPECT_GT(measures.colourPoints, 1000u);
            EXPECT_LE(measures.colourMean, row.colourAtMost);
            EXPECT_GE(measures.colourMean, row.colourAtLeast);
        }
    }
}

// Umeyama's similarity on camera centres undoes a scale, turn and shift.
TEST(ReconstructionMeasure, AlignmentUndoesASimilarityOfTheCameraCentres)
{
    std::vector<Eigen::Vector3d> truth;
    for (int i = 0; i < 8; ++i) {
        truth.emplace_back(3.5 * std::cos(0.3 * i), -0.4 + 0.01 * i, 5 + 3.5 * std::sin(0.3 * i));
    }
    const Eigen::Affine3d similarity
        = Eigen::Translation3d(1, -2, 0.5) * Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()) * Eigen::Scaling(0.3);
    std::vector<Eigen::Vector3d> model;
    for (const Eigen::Vector3d& centre : truth) {
        model.push_back(similarity * centre);
    }
    std::string error;
    const auto alignment = alignCentres(model, truth, &error);
    ASSERT_TRUE(alignment.has_value()) << error;
    EXPECT_LT(alignment->rms, 1e-9);
    EXPECT_TRUE(alignment->similarity.isApprox(similarity.inverse().matrix(), 1e-9));

    EXPECT_FALSE(alignCentres({model[0], model[1]}, {truth[0], truth[1]}, &error));
    EXPECT_NE(error.find("three"), std::string::npos);
}

// The samples written beside a sequence read back as written; files of
// another layout are refused.
TEST(ReconstructionMeasure, SurfaceFilesReadBackAndOthersAreRefused)
{
    test::TempDir dir;
    std::vector<synth::SurfaceSample> written;
    for (int i = 0; i < 50; ++i) {
        written.push_back({{0.02f * static_cast<float>(i), 0.8f, 5.0f},
                           {0.0f, -1.0f, 0.0f},
                           {static_cast<std::uint8_t>(i), 7, static_cast<std::uint8_t>(200 - i)}});
    }
    std::string error;
    ASSERT_TRUE(synth::writeSurfacePly(dir.file("surface.ply"), written, &error)) << error;
    SurfaceSamples read;
    ASSERT_TRUE(readSurfacePly(dir.file("surface.ply"), read, &error)) << error;
    const SurfaceSamples expected = fromSynth(written);
    EXPECT_EQ(read.points, expected.points);
    EXPECT_EQ(read.normals, expected.normals);
    EXPECT_EQ(read.colours, expected.colours);
    EXPECT_NEAR(read.spacing, 0.02, 1e-6);

    const std::string full = test::readFile(dir.file("surface.ply"));
    const std::pair<const char*, std::string> bad[] = {
        {"cut short", full.substr(0, full.size() - 10)},
        {"text", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n1\n"},
        {"missing", ""},
    };
    for (const auto& [name, content] : bad) {
        SCOPED_TRACE(name);
        if (!content.empty()) {
            test::writeFile(dir.file("bad.ply"), content);
        }
        error.clear();
        EXPECT_FALSE(readSurfacePly(dir.file(content.empty() ? "absent.ply" : "bad.ply"), read, &error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace tamblin::measure
