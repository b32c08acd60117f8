/*
 * Tests for the synthetic capture generator: the controller attitude, camera paths and intrinsics,
 * rendered frames checked against projection and against the tracker's own kernels, noise,
 * texture, motion blur, the sequence writer and the command-line parser. Each test builds its own
 * SequenceGenerator from SequenceOptions and asks it for poses, attitudes or rendered BGRA frames,
 * so no state passes between tests. Helpers multiply and compare row-major 3x3 matrices and read
 * grey levels back out of frames.
 */
#include "synth/NoiseTexture.h"
#include "synth/PngFile.h"
#include "synth/SequenceGenerator.h"
#include "synth/SequenceWriter.h"

#include "tracker/BilinearSample.h"
#include "tracker/CameraGeometry.h"
#include "tracker/CornerExtraction.h"
#include "tracker/FeatureTracking.h"
#include "tracker/GrayConversion.h"
#include "tracker/GridSelection.h"
#include "tracker/ImageReduction.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <vector>

namespace tamblin::synth {
namespace {

using tracker::Mat3;
using tracker::Vec3;

// Only the path, frame count and size are set; everything else keeps the SequenceOptions default.
// 640x360 is also the size the tracking test feeds the tracker directly, with the default
// intrinsics.
SequenceOptions smallOptions(PathKind path, int frames = 10)
{
    SequenceOptions options;
    options.path = path;
    options.frames = frames;
    options.width = 640;
    options.height = 360;
    return options;
}

// Row-major product: element (i, j), at index 3*i+j, sums a[i][k]*b[k][j]. out starts at zero
// through value-initialisation, so the += totals begin from 0.
Mat3 product(const Mat3& a, const Mat3& b)
{
    Mat3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            for (std::size_t k = 0; k < 3; ++k) {
                out[3 * i + j] += a[3 * i + k] * b[3 * k + j];
            }
        }
    }
    return out;
}

// A tolerance of 0 asks for exact equality, which the slide and still checks use for rotations
// that must not change at all.
void expectNear(const Mat3& a, const Mat3& b, float tolerance)
{
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
    }
}

// HandHeld is not in the list, so only the four fixed paths are checked, at the first, a middle
// and the last of ten frames.
TEST(SynthAttitude, ControllerMappingGivesBackTheTrueRotation)
{
    for (PathKind path : {PathKind::Orbit, PathKind::Slide, PathKind::Rotate, PathKind::Still}) {
        SCOPED_TRACE(pathKindName(path));
        const SequenceGenerator generator(smallOptions(path));
        for (int frame : {0, 4, 9}) {
            const Attitude attitude = generator.attitude(frame);
            expectNear(rotationFromAttitude(attitude.m), generator.pose(frame).rotation, 1e-6f);
            // m is itself a proper rotation...
            Mat3 m{};
            // The attitude is held in doubles; it is narrowed to float so that it can be compared
            // with the float Mat3 helpers.
            std::transform(attitude.m.begin(), attitude.m.end(), m.begin(), [](double v) { return static_cast<float>(v); });
            // Transpose built by swapping row and column indices; m times its transpose being the
            // identity within 1e-5 means the rows are orthonormal.
            const Mat3 mt = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
            expectNear(product(m, mt), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-5f);
            // ...and yaw, pitch, roll rebuild it as Rz(yaw) Rx(pitch) Ry(roll).
            const auto f = [](double v) { return static_cast<float>(v); };
            const float cy = f(std::cos(attitude.yaw)), sy = f(std::sin(attitude.yaw));
            const float cp = f(std::cos(attitude.pitch)), sp = f(std::sin(attitude.pitch));
            const float cr = f(std::cos(attitude.roll)), sr = f(std::sin(attitude.roll));
            // Elementary rotations about z, x and y, written row by row; the product below is
            // taken in the order Rz(Rx Ry).
            const Mat3 rz = {cy, -sy, 0, sy, cy, 0, 0, 0, 1};
            const Mat3 rx = {1, 0, 0, 0, cp, -sp, 0, sp, cp};
            const Mat3 ry = {cr, 0, sr, 0, 1, 0, -sr, 0, cr};
            expectNear(product(rz, product(rx, ry)), m, 1e-5f);
        }
    }
}

TEST(SynthPaths, EachPathMovesTheCameraAsNamed)
{
    const auto distance = [](const Vec3& a, const Vec3& b) { return tracker::norm(tracker::sub(a, b)); };
    const Vec3 object = SyntheticScene::kObjectCentre;

    const SequenceGenerator orbit(smallOptions(PathKind::Orbit));
    const CameraPose first = orbit.pose(0);
    const CameraPose last = orbit.pose(9);
    // An orbit keeps the same distance to the object at the first and last frame.
    EXPECT_NEAR(distance(first.centre, object), distance(last.centre, object), 1e-4f);
    // 90 degrees around the object, always looking at it.
    const Vec3 a = tracker::sub(first.centre, object);
    const Vec3 b = tracker::sub(last.centre, object);
    // Angle between the two horizontal offsets, found with y dropped, as atan2(|a x b|, a . b),
    // which stays accurate near 0 and 180 degrees where acos would not. With the default sweep,
    // frame 9 of 10 ends 90 degrees from frame 0.
    EXPECT_NEAR(std::atan2(tracker::norm(tracker::cross({a[0], 0, a[2]}, {b[0], 0, b[2]})), a[0] * b[0] + a[2] * b[2]) * 180.0
                    / M_PI,
                90.0, 1e-3);
    for (const CameraPose& pose : {first, last}) {
        // Column 2 of the rotation is the viewing axis; a dot product of 1 with the unit direction
        // to the object means it looks straight at it.
        const Vec3 view = tracker::column(pose.rotation, 2);
        EXPECT_NEAR(tracker::dot(view, tracker::normalised(tracker::sub(object, pose.centre))), 1.0f, 1e-6f);
    }

    const SequenceGenerator slide(smallOptions(PathKind::Slide));
    // Distance 1 and an x change of 1 together mean the slide moves one unit along x only; the
    // rotation must stay exactly the same.
    EXPECT_NEAR(distance(slide.pose(0).centre, slide.pose(9).centre), 1.0f, 1e-5f);
    EXPECT_NEAR(slide.pose(9).centre[0] - slide.pose(0).centre[0], 1.0f, 1e-5f);
    expectNear(slide.pose(9).rotation, slide.pose(0).rotation, 0.0f);

    SequenceOptions pan = smallOptions(PathKind::Rotate);
    pan.degrees = 30.0;
    const SequenceGenerator rotate(pan);
    // A pan turns the camera in place, so the centre must be exactly equal.
    EXPECT_EQ(rotate.pose(9).centre, rotate.pose(0).centre);
    // The camera's x axis stays horizontal, so it turns by the pan angle.
    const float turned = tracker::dot(tracker::column(rotate.pose(0).rotation, 0), tracker::column(rotate.pose(9).rotation, 0));
    EXPECT_NEAR(turned, std::cos(30.0 * M_PI / 180.0), 1e-5);

    const SequenceGenerator still(smallOptions(PathKind::Still));
    EXPECT_EQ(still.pose(9).centre, still.pose(0).centre);
    expectNear(still.pose(9).rotation, still.pose(0).rotation, 0.0f);
}

TEST(SynthPaths, AHandHeldOrbitShakesAndChangesSpeedButKeepsTheObjectInView)
{
    SequenceOptions options = smallOptions(PathKind::HandHeld, 31);
    options.degrees = 30.0;
    const SequenceGenerator generator(options);
    const Vec3 object = SyntheticScene::kObjectCentre;
    // Bearing of the camera around the object, in degrees, measured in the horizontal plane; it is
    // 0 where the camera sits straight along -z from the object.
    const auto angleOf = [&](int frame) {
        const Vec3 a = tracker::sub(generator.pose(frame).centre, object);
        return std::atan2(a[0], -a[2]) * 180.0 / M_PI;
    };
    // slowest starts far above any real step, so the first step replaces it.
    double slowest = 1e9;
    double fastest = 0.0;
    for (int f = 0; f < options.frames; ++f) {
        const CameraPose pose = generator.pose(f);
        EXPECT_NEAR(tracker::norm(tracker::sub(pose.centre, object)),
                    tracker::norm(tracker::sub(generator.pose(0).centre, object)), 1e-4f);
        // The shake turns the view a little off the object, never far.
        const float towards
            = tracker::dot(tracker::column(pose.rotation, 2), tracker::normalised(tracker::sub(object, pose.centre)));
        // cos(1 degree) is about 0.99985, so the viewing axis stays within one degree of the
        // object.
        EXPECT_GT(towards, std::cos(1.0 * M_PI / 180.0));
        if (f > 0) {
            // Step in bearing from the previous frame: 30 degrees over 30 steps averages 1 degree
            // a step.
            const double step = std::abs(angleOf(f) - angleOf(f - 1));
            slowest = std::min(slowest, step);
            fastest = std::max(fastest, step);
        }
    }
    // However the speed varies along the way, the whole sweep still equals the degrees asked for.
    EXPECT_NEAR(std::abs(angleOf(30) - angleOf(0)), 30.0, 1e-3);
    // Every step moves at least half a degree, and the fastest is at least 1.5 times the slowest,
    // so the speed does change.
    EXPECT_GT(slowest, 0.5);
    EXPECT_GT(fastest, 1.5 * slowest);
    // Poses between frames lie between their neighbours.
    const double between = angleOf(10) + (angleOf(11) - angleOf(10)) / 2.0;
    const Vec3 half = tracker::sub(generator.poseAt(10.5).centre, object);
    EXPECT_NEAR(std::atan2(half[0], -half[2]) * 180.0 / M_PI, between, 0.05);
}

TEST(SynthFrames, IntrinsicsMatchTheTrackersWorkingImage)
{
    // Exact values are pinned for three widths, so any change to the intrinsics formula shows up
    // here; the 640 focal of 596 is half the 1280 focal of 1192.
    const tracker::CameraIntrinsics k1280 = frameIntrinsics(1280);
    EXPECT_FLOAT_EQ(k1280.cx, 640.5f);
    EXPECT_FLOAT_EQ(k1280.cy, 360.5f);
    EXPECT_FLOAT_EQ(k1280.focal, 1192.0f);
    const tracker::CameraIntrinsics k640 = frameIntrinsics(640);
    EXPECT_FLOAT_EQ(k640.cx, 320.0f);
    EXPECT_FLOAT_EQ(k640.focal, 596.0f);
    EXPECT_FLOAT_EQ(frameIntrinsics(2560).cx, 1281.5f);
}

// Grey level the renderer gives a shade on a surface of this tint.
float greyOf(float shade, const std::array<float, 3>& tint)
{
    // The weights sum to 256 (77 + 151 + 28), so a tint of {1, 1, 1} gives back the shade itself:
    // shade 200 gives 200.
    return shade * (77.0f * tint[0] + 151.0f * tint[1] + 28.0f * tint[2]) / 256.0f;
}

// Checks where the texture corners of the scene appear in a grey image
// whose camera is `k`: a step from a corner along a cell edge, projected,
// must land on that edge, halfway between the shades of the two cells it
// separates. Edges whose blend is narrower than minimumBlend pixels in the
// image are not checked. A projection off by a fraction
// of a pixel across the edge tips the blend towards one cell. Answers the
// share of checked corners that pass, and how many were checked.
std::pair<double, int> cornersWhereProjected(const SequenceGenerator& generator, int frame, const tracker::CameraIntrinsics& k,
                                             const std::vector<std::uint8_t>& grey, int width, int height, float minimumBlend)
{
    const CameraPose pose = generator.pose(frame);
    const SyntheticScene& scene = generator.scene();
    const auto project = [&](const Vec3& x) { return tracker::projectPoint(k, pose.rotation, pose.centre, x); };
    int checked = 0;
    int passed = 0;
    for (std::size_t s = 0; s < scene.surfaces().size(); ++s) {
        const Surface& surface = scene.surfaces()[s];
        // Only interior lattice points are taken (from 1 up to cellsU-1 and cellsV-1), so all four
        // cells and all four edges around the corner exist.
        for (int j = 1; j < surface.cellsV; ++j) {
            for (int i = 1; i < surface.cellsU; ++i) {
                const Vec3 point = scene.latticePoint(s, i, j);
                const tracker::Point2 p = project(point);
                // Depth along the viewing axis must be over 0.5, which drops points behind or
                // close to the camera, where projection is not meaningful.
                const bool inFront = tracker::dot(tracker::sub(point, pose.centre), tracker::column(pose.rotation, 2)) > 0.5f;
                if (!inFront || p.x < 0.0f || p.y < 0.0f || p.x > static_cast<float>(width) || p.y > static_cast<float>(height)
                    || !scene.visibleFrom(pose.centre, point)) {
                    continue;
                }
                // The four edges leaving the corner, each with the two cells beside it.
                struct Edge {
                    int di, dj;
                    int ai, aj, bi, bj;
                };
                // Each entry holds the step to the neighbouring corner and the two cells on either
                // side of that edge: the edge from (i, j) to (i+1, j) separates cell (i, j-1) from
                // cell (i, j).
                const Edge edges[] = {{1, 0, i, j - 1, i, j},
                                      {-1, 0, i - 1, j - 1, i - 1, j},
                                      {0, 1, i - 1, j, i, j},
                                      {0, -1, i - 1, j - 1, i, j - 1}};
                bool ok = true;
                bool usable = true;
                for (const Edge& e : edges) {
                    const Vec3 next = scene.latticePoint(s, i + e.di, j + e.dj);
                    // A third of the way along the edge: clear of the blend
                    // around the corner where four cells mix.
                    const Vec3 onEdge = tracker::add(point, tracker::scale(tracker::sub(next, point), 1.0f / 3.0f));
                    // Offset across the edge within the surface, half the blend width of one cell:
                    // an edge running along u (di set) is crossed along v. Projecting both sides
                    // gives the blend's width in pixels.
                    const Vec3 across = e.di != 0
                        ? tracker::scale(surface.v, SyntheticScene::kEdgeBlend / 2.0f / static_cast<float>(surface.cellsV))
                        : tracker::scale(surface.u, SyntheticScene::kEdgeBlend / 2.0f / static_cast<float>(surface.cellsU));
                    const tracker::Point2 q = project(onEdge);
                    const tracker::Point2 side1 = project(tracker::add(onEdge, across));
                    const tracker::Point2 side2 = project(tracker::sub(onEdge, across));
                    // Only edges whose blend spans a few pixels can be read to
                    // a fraction of a pixel; grazing views alias.
                    usable = usable && std::hypot(side1.x - side2.x, side1.y - side2.y) >= minimumBlend && q.x >= 1.0f
                        && q.y >= 1.0f && q.x <= static_cast<float>(width - 2) && q.y <= static_cast<float>(height - 2)
                        && scene.visibleFrom(pose.centre, onEdge);
                    if (!usable) {
                        break;
                    }
                    const float seen = tracker::sampleBilinear(grey.data(), width, height, q.x, q.y);
                    // Midway through the blend the image should show the grey of the average of
                    // the two cell levels; more than 6 grey levels from that fails the corner.
                    const float expected
                        = greyOf((scene.cellLevel(s, e.ai, e.aj) + scene.cellLevel(s, e.bi, e.bj)) / 2.0f, surface.tint);
                    ok = ok && std::fabs(seen - expected) < 6.0f;
                }
                if (!usable) {
                    continue;
                }
                ++checked;
                passed += ok;
            }
        }
    }
    // With nothing checked the share is 0; callers also require a minimum count so that an empty
    // result cannot pass.
    return {checked > 0 ? static_cast<double>(passed) / checked : 0.0, checked};
}

// A scene point projected with the frame's intrinsics lands where the
// renderer drew it, in the 1280x720 frame and, with the tracker's default
// intrinsics, in the working image the tracker makes from that frame.
TEST(SynthFrames, ProjectedScenePointsLandWhereTheRendererDrewThem)
{
    // Default options render 1280x720, the size the buffers below are allocated for.
    SequenceOptions options;
    options.frames = 10;
    const SequenceGenerator generator(options);
    const int frame = 3;
    std::vector<std::uint8_t> bgra(1280 * 720 * 4);
    generator.render(frame, bgra.data());
    std::vector<std::uint8_t> grey(1280 * 720);
    tracker::frameToGray(bgra.data(), grey.data(), 1280, 720);
    const auto [frameShare, frameChecked]
        = cornersWhereProjected(generator, frame, generator.intrinsics(), grey, 1280, 720, 3.0f);
    EXPECT_GT(frameChecked, 100);
    // A projection a third of a pixel off fails most corners.
    EXPECT_GT(frameShare, 0.85);

    std::vector<std::uint8_t> working(tracker::kWorkingWidth * tracker::kWorkingHeight);
    // The grey frame is reduced to the working image, which is then checked with the default
    // tracker intrinsics instead of the frame's own.
    tracker::reduceFrame(grey.data(), 1280, 720, working.data());
    const auto [workingShare, workingChecked]
        = cornersWhereProjected(generator, frame, tracker::CameraIntrinsics{}, working, 640, 360, 2.0f);
    EXPECT_GT(workingChecked, 100);
    EXPECT_GT(workingShare, 0.85);

    // The tracker finds plenty of corners to follow in the working image.
    tracker::WorkMaps maps;
    tracker::CornerExtractor extractor;
    std::vector<tracker::Feature> features(tracker::kMaxCorners);
    // extract returns the number of features it wrote into the vector; over 200 here means the
    // scene has enough texture to track.
    EXPECT_GT(extractor.extract(working.data(), maps, features), 200);
    EXPECT_GT(extractor.candidates().size(), 300u);
}

// The tracker's kernels on two consecutive orbit frames: every feature
// detected in the first, tracked into the second, is compared with where
// its scene point (found by tracing its ray) projects in the second.
TEST(SynthFrames, ConsecutiveFramesTrackLikeTheGroundTruth)
{
    // Sixty frames spread the orbit thin, so frames 20 and 21 differ by a small motion; noise of
    // 1.0 keeps the tracker from seeing perfectly clean images.
    SequenceOptions options = smallOptions(PathKind::Orbit, 60);
    options.noise = 1.0;
    const SequenceGenerator generator(options);
    std::vector<std::uint8_t> bgra(640 * 360 * 4);
    std::vector<std::uint8_t> working[2];
    for (int i = 0; i < 2; ++i) {
        generator.render(20 + i, bgra.data());
        working[i].resize(640 * 360);
        // Rendered straight at 640x360 and turned to grey, the frames serve as working images
        // without any reduction.
        tracker::bgraToGray(bgra.data(), working[i].data(), 640, 360);
    }
    tracker::WorkMaps maps;
    tracker::CornerExtractor extractor;
    std::vector<tracker::Feature> features(tracker::kMaxCorners);
    // Shrinks the vector to the number of features actually extracted.
    features.resize(static_cast<std::size_t>(extractor.extract(working[0].data(), maps, features)));

    tracker::ImagePyramid before;
    tracker::ImagePyramid after;
    before.build(working[0].data());
    after.build(working[1].data());
    const CameraPose first = generator.pose(20);
    const CameraPose second = generator.pose(21);
    const tracker::CameraIntrinsics k;
    std::vector<float> errors;
    for (const tracker::Feature& f : features) {
        const tracker::TrackResult r = tracker::trackAndVerifyFeature(before, after, f.x, f.y);
        // The feature's pixel is turned back into a ray from the first camera and traced to its
        // scene point, centre plus ray times the hit distance, which is then projected into the
        // second camera.
        const Vec3 ray = tracker::normalised(tracker::pixelRay(k, first.rotation, f.x, f.y));
        const auto hit = generator.scene().trace(first.centre, ray);
        // Only confident tracks (score above 0.8) whose ray hits the scene count; more than three
        // quarters of all features must qualify.
        if (r.score > 0.8f && hit) {
            const tracker::Point2 truth = tracker::projectPoint(k, second.rotation, second.centre,
                                                                tracker::add(first.centre, tracker::scale(ray, hit->distance)));
            errors.push_back(std::hypot(r.x - truth.x, r.y - truth.y));
        }
    }
    ASSERT_GT(features.size(), 200u);
    EXPECT_GT(errors.size(), features.size() * 3 / 4);
    std::sort(errors.begin(), errors.end());
    // Corners on silhouettes (surfaces at two depths) are the few that stray.
    EXPECT_LT(errors[errors.size() / 2], 0.1f);
    EXPECT_LT(errors[errors.size() * 3 / 4], 0.5f);
}

TEST(SynthFrames, BlankAndOccludedFramesHideTheTexture)
{
    SequenceOptions options = smallOptions(PathKind::Still, 3);
    // Frame 1 is blank and frame 2 occluded, on a still camera, so frame 0 shows the clear view of
    // the same scene.
    options.blankFrames = {1};
    options.occludedFrames = {2};
    const SequenceGenerator generator(options);
    std::vector<std::uint8_t> bgra(640 * 360 * 4);
    generator.render(1, bgra.data());
    // Every byte must equal the first byte or 255, which leaves no room for texture anywhere in
    // the frame.
    EXPECT_TRUE(std::all_of(bgra.begin(), bgra.end(), [&](std::uint8_t v) { return v == bgra[0] || v == 255; }));
    generator.render(2, bgra.data());
    const auto pixel = [&](int x, int y) { return bgra[static_cast<std::size_t>(y * 640 + x) * 4]; };
    // The middle is one flat colour; the edge still shows the scene.
    EXPECT_EQ(pixel(320, 180), pixel(100, 60));
    EXPECT_EQ(pixel(320, 180), pixel(540, 300));
    std::vector<std::uint8_t> clear(bgra.size());
    generator.render(0, clear.data());
    // The corner pixel still matches the clear frame, so the occluder leaves the border of the
    // scene visible.
    EXPECT_EQ(bgra[0], clear[0]);
}

TEST(SynthFrames, NoiseIsSeededAndPerFrame)
{
    SequenceOptions options = smallOptions(PathKind::Still, 2);
    options.noise = 4.0;
    const SequenceGenerator generator(options);
    std::vector<std::uint8_t> a(640 * 360 * 4), b(a.size()), c(a.size());
    generator.render(0, a.data());
    generator.render(0, b.data());
    generator.render(1, c.data());
    // The same frame rendered twice is identical, so the noise comes from the seed; the next frame
    // differs, so it changes per frame.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// Grey levels of the middle row of a frame.
std::vector<double> middleRow(const std::vector<std::uint8_t>& bgra)
{
    std::vector<double> row;
    for (int x = 0; x < 640; ++x) {
        // Takes the byte at offset 1 of each BGRA pixel in row 180, the middle of a 360-row frame.
        row.push_back(bgra[static_cast<std::size_t>(180 * 640 + x) * 4 + 1]);
    }
    return row;
}

double gradientEnergy(const std::vector<double>& row)
{
    // Sum of squared differences between neighbours: sharp edges raise it and blur lowers it.
    double sum = 0.0;
    for (std::size_t i = 1; i < row.size(); ++i) {
        sum += (row[i] - row[i - 1]) * (row[i] - row[i - 1]);
    }
    return sum;
}

TEST(SynthTextures, TheNoiseTextureHasContrastAndNeverRepeats)
{
    // Along a line of a surface: spread over the grey levels, and no shift
    // by whole cells (where a cell texture repeats its layout) looks alike.
    std::vector<double> line;
    for (int i = 0; i < 4000; ++i) {
        // Steps of 0.01 put 100 samples in each unit, so a lag of cells*100 samples is a shift by
        // whole cells.
        line.push_back(noiseShade(3, 1, static_cast<float>(i) * 0.01f, 2.37f));
    }
    double mean = 0.0;
    for (double v : line) {
        mean += v / static_cast<double>(line.size());
    }
    double variance = 0.0;
    for (double v : line) {
        variance += (v - mean) * (v - mean) / static_cast<double>(line.size());
    }
    // A standard deviation above 40 grey levels means the shades spread well across the range.
    EXPECT_GT(std::sqrt(variance), 40.0);
    for (int cells = 1; cells <= 8; ++cells) {
        const std::size_t lag = static_cast<std::size_t>(cells) * 100;
        double covariance = 0.0;
        for (std::size_t i = 0; i + lag < line.size(); ++i) {
            covariance += (line[i] - mean) * (line[i + lag] - mean) / static_cast<double>(line.size() - lag);
        }
        // Correlation at every shift of 1 to 8 cells must stay below 0.5, so no shift by whole
        // cells repeats the pattern.
        EXPECT_LT(std::abs(covariance / variance), 0.5) << cells << " cells apart";
    }
    // Another surface is another texture.
    EXPECT_NE(noiseShade(3, 1, 0.3f, 0.6f), noiseShade(3, 2, 0.3f, 0.6f));
}

TEST(SynthFrames, MotionBlurGrowsWithSpeedAndLeavesAStillViewSharp)
{
    // Renders frame 5, the middle of eleven, and measures the sharpness of its middle row.
    const auto energy = [](PathKind path, double degrees, double exposure) {
        SequenceOptions options = smallOptions(path, 11);
        options.texture = TextureKind::Noise;
        options.degrees = degrees;
        options.exposure = exposure;
        std::vector<std::uint8_t> bgra(640 * 360 * 4);
        SequenceGenerator(options).render(5, bgra.data());
        return gradientEnergy(middleRow(bgra));
    };
    // Exposure 0 gives the sharp reference; a 5-degree and a 30-degree sweep at the same exposure
    // give slow and fast motion.
    const double sharp = energy(PathKind::HandHeld, 30.0, 0.0);
    const double slow = energy(PathKind::HandHeld, 5.0, 0.5);
    const double fast = energy(PathKind::HandHeld, 30.0, 0.5);
    // Fast motion must keep less than 60% of the sharp energy and less than slow motion; a still
    // camera must be exactly the same with or without exposure.
    EXPECT_LT(fast, 0.6 * sharp);
    EXPECT_LT(fast, slow);
    EXPECT_EQ(energy(PathKind::Still, 0.0, 0.5), energy(PathKind::Still, 0.0, 0.0));
}

TEST(SynthSequence, WritesFramesAndADescriptionThatAgreeWithTheGenerator)
{
    test::TempDir dir;
    SequenceOptions options = smallOptions(PathKind::Orbit, 3);
    options.width = 96;
    options.height = 54;
    options.blankFrames = {2};
    const SequenceGenerator generator(options);
    std::string error;
    ASSERT_TRUE(writeSequence(generator, dir.file("seq"), &error)) << error;

    const auto doc = nlohmann::json::parse(test::readFile(dir.file("seq/sequence.json")));
    EXPECT_EQ(doc["format"], "tamblin-capture-sequence");
    EXPECT_EQ(doc["width"], 96);
    EXPECT_EQ(doc["height"], 54);
    EXPECT_EQ(doc["frameRate"], 30.0);
    ASSERT_EQ(doc["frames"].size(), 3u);
    EXPECT_EQ(doc["frames"][2]["event"], "blank");
    EXPECT_FALSE(doc["frames"][1].contains("event"));
    // Frame time is the index over the frame rate: frame 1 at 30 fps is 1/30 s.
    EXPECT_DOUBLE_EQ(doc["frames"][1]["time"].get<double>(), 1.0 / 30.0);
    // m21 is row 2, column 1 counting from one, which is index 3 of the row-major m.
    EXPECT_DOUBLE_EQ(doc["frames"][1]["attitude"]["m21"].get<double>(), generator.attitude(1).m[3]);
    EXPECT_EQ(doc["groundTruth"]["cameras"].size(), 3u);
    EXPECT_FLOAT_EQ(doc["groundTruth"]["cameras"][1]["centre"][2].get<float>(), generator.pose(1).centre[2]);
    // The description holds one scene point for each corner point of the scene.
    EXPECT_EQ(doc["groundTruth"]["scenePoints"].size(), generator.scene().cornerPoints().size());

    for (int i = 0; i < 3; ++i) {
        // The file name comes from the description, and the decoded pixels must equal a fresh
        // render exactly, so frames are written without loss.
        const auto image = readPng(dir.file("seq/" + doc["frames"][static_cast<std::size_t>(i)]["image"].get<std::string>()));
        ASSERT_TRUE(image) << i;
        EXPECT_EQ(image->width, 96);
        EXPECT_EQ(image->height, 54);
        std::vector<std::uint8_t> expected(96 * 54 * 4);
        generator.render(i, expected.data());
        EXPECT_EQ(image->pixels, expected) << "frame " << i;
    }
}

TEST(SynthSequence, LeavesOutWhatIsSwitchedOffAndReportsUnwritableFolders)
{
    test::TempDir dir;
    SequenceOptions options = smallOptions(PathKind::Still, 1);
    options.width = 32;
    options.height = 18;
    options.withAttitude = false;
    options.withTruth = false;
    const SequenceGenerator generator(options);
    const auto doc = describeSequence(generator);
    EXPECT_FALSE(doc["frames"][0].contains("attitude"));
    EXPECT_FALSE(doc.contains("groundTruth"));

    // A plain file named "plain" cannot hold a folder "plain/seq", so writing must fail and fill
    // in error; readPng on a file that is not a PNG must give nothing.
    test::writeFile(dir.file("plain"), "x");
    std::string error;
    EXPECT_FALSE(writeSequence(generator, dir.file("plain/seq"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readPng(dir.file("plain")));
}

TEST(SynthOptions, ParsesFrameListsAndTheCommandLine)
{
    // Ranges are inclusive, and an empty list parses to an empty set rather than failing; the
    // malformed forms below give no value at all.
    EXPECT_EQ(parseFrameList("3,5-7,9"), (std::set<int>{3, 5, 6, 7, 9}));
    EXPECT_EQ(parseFrameList(""), std::set<int>{});
    for (const char* bad : {"x", "5-3", "1,,2", "-4", "2-"}) {
        EXPECT_FALSE(parseFrameList(bad)) << bad;
    }

    SequenceOptions options;
    std::string folder;
    std::string error;
    ASSERT_TRUE(parseCommandLine({"--out", "/tmp/s", "--frames", "12", "--size", "320x180", "--path", "rotate", "--occlude",
                                  "4-5", "--noise", "2.5", "--seed", "9", "--no-attitude"},
                                 options, folder, &error))
        << error;
    EXPECT_EQ(folder, "/tmp/s");
    EXPECT_EQ(options.frames, 12);
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 180);
    EXPECT_EQ(options.path, PathKind::Rotate);
    // Rotate without --degrees takes 30 degrees.
    EXPECT_EQ(options.degrees, 30.0); // the pan default
    EXPECT_EQ(options.occludedFrames, (std::set<int>{4, 5}));
    EXPECT_EQ(options.noise, 2.5);
    EXPECT_EQ(options.seed, 9u);
    EXPECT_FALSE(options.withAttitude);
    // The second call parses into the same options object.
    ASSERT_TRUE(parseCommandLine({"--out", "/tmp/s", "--path", "handheld", "--texture", "noise", "--exposure", "0.5"}, options,
                                 folder, &error))
        << error;
    EXPECT_EQ(options.path, PathKind::HandHeld);
    EXPECT_EQ(options.texture, TextureKind::Noise);
    EXPECT_EQ(options.exposure, 0.5);
    // The object scene takes the texture that does not repeat unless told.
    for (const auto& [texture, expected] : {std::pair{"", TextureKind::Noise}, std::pair{"cells", TextureKind::Cells}}) {
        SequenceOptions object;
        std::vector<std::string> arguments{"--out", "/tmp/s", "--scene", "object"};
        if (*texture != '\0') {
            arguments.insert(arguments.end(), {"--texture", texture});
        }
        ASSERT_TRUE(parseCommandLine(arguments, object, folder, &error)) << error;
        EXPECT_EQ(object.scene, SceneKind::Object);
        EXPECT_EQ(object.texture, expected) << texture;
    }

    // Failing cases: no --out, zero frames, a size without a height, unknown path, texture or
    // scene names, an exposure of 1.5, an unknown flag, and --out with no value.
    const std::vector<std::vector<std::string>> failing = {
        {"--frames", "3"},
        {"--out", "x", "--frames", "0"},
        {"--out", "x", "--size", "64"},
        {"--out", "x", "--path", "spiral"},
        {"--out", "x", "--texture", "marble"},
        {"--out", "x", "--scene", "garden"},
        {"--out", "x", "--exposure", "1.5"},
        {"--out", "x", "--bogus", "1"},
        {"--out"},
    };
    for (const auto& arguments : failing) {
        SequenceOptions ignored;
        // error and folder are cleared before each case, so a non-empty error can only come from
        // the case just parsed.
        error.clear();
        folder.clear();
        EXPECT_FALSE(parseCommandLine(arguments, ignored, folder, &error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace tamblin::synth
