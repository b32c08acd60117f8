/*
 * Renders synthetic frames of a traced scene seen from a moving camera. The constructor fixes the
 * scene, the frame intrinsics and a start pose looking at the object. poseAt maps a possibly
 * fractional frame time to a pose on the chosen path. render traces one ray per pixel from
 * pose(frame), adding noise and tint. When an exposure is set, render also records each pixel's
 * image motion between the poses at the exposure's edges, so blurAlongMotion can smear the sharp
 * frame into the output.
 */
#include "synth/SequenceGenerator.h"

#include "synth/MotionBlur.h"

#include "tracker/CameraGeometry.h"
#include "tracker/ImageReduction.h"

#include "platform/Work.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tamblin::synth {

namespace {

using tracker::Mat3;
using tracker::Vec3;

// The starting camera: 3.5 units in front of the object, a little above it.
constexpr Vec3 kStartOffset{0.0f, -0.4f, -3.5f};
constexpr std::uint8_t kSkyGrey = 30;
constexpr std::uint8_t kBlankGrey = 128;
constexpr std::uint8_t kOccluderGrey = 70;
// The occluder hides this share of the width and height around the middle.
constexpr double kOccludedShare = 0.85;

// Row-major turn about the world y axis; 90 degrees sends (0, 0, 1) to (1, 0, 0).
Mat3 turnAboutVertical(double degrees)
{
    const float c = static_cast<float>(std::cos(degrees * std::numbers::pi / 180.0));
    const float s = static_cast<float>(std::sin(degrees * std::numbers::pi / 180.0));
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}

// Row-major 3x3 product a * b; out starts at zero so the inner sums can accumulate into it.
Mat3 multiply(const Mat3& a, const Mat3& b)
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

// Rounds to the nearest integer and clamps, so 255.6 gives 255 and -3 gives 0.
std::uint8_t toByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void fill(std::uint8_t* pixel, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    pixel[0] = b;
    pixel[1] = g;
    pixel[2] = r;
    // Alpha is always opaque.
    pixel[3] = 255;
}

} // namespace

tracker::CameraIntrinsics frameIntrinsics(int width)
{
    const int s = tracker::frameScale(width);
    // Block means (2x2 at 1280, 4x4 at 2560) centre a working pixel between
    // frame pixels; plain sampling takes the frame pixel itself.
    const bool blockMean = width == 2 * tracker::kWorkingWidth || width == 4 * tracker::kWorkingWidth;
    const float offset = blockMean ? static_cast<float>(s - 1) / 2.0f : 0.0f;
    const tracker::CameraIntrinsics working;
    // If frameScale gives 2 and the working intrinsics are 320, 180, 596, the frame gets cx 640.5,
    // cy 360.5 and focal 1192; aspect is kept and skew is 0.
    return {working.cx * static_cast<float>(s) + offset, working.cy * static_cast<float>(s) + offset,
            working.focal * static_cast<float>(s), working.aspect, 0.0f};
}

Mat3 lookAt(const Vec3& centre, const Vec3& target)
{
    // The result's columns are the camera x, y and z axes in world coordinates. z points at the
    // target, x is world y crossed with z, and y = z × x completes a right-handed frame.
    const Vec3 z = tracker::normalised(tracker::sub(target, centre));
    const Vec3 x = tracker::normalised(tracker::cross({0.0f, 1.0f, 0.0f}, z));
    const Vec3 y = tracker::cross(z, x);
    return {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
}

// m_scene and m_intrinsics read m_options, which the header declares first, so it is initialised
// before them.
SequenceGenerator::SequenceGenerator(SequenceOptions options)
    : m_options(std::move(options))
    , m_scene(m_options.seed, m_options.texture, m_options.scene)
    , m_intrinsics(frameIntrinsics(m_options.width))
{
    m_start.centre = tracker::add(SyntheticScene::kObjectCentre, kStartOffset);
    m_start.rotation = lookAt(m_start.centre, SyntheticScene::kObjectCentre);
}

// The orbit angle of a hand-held sweep at `progress` (0..1): the speed
// swells and slows by 30% twice over the path, never stopping.
double handHeldAngle(double degrees, double progress)
{
    constexpr double kSwing = 0.3;
    constexpr double kCycles = 2.0;
    const double w = 2.0 * std::numbers::pi * kCycles;
    // The speed is degrees * (1 + 0.3 cos(w p)), between 0.7 and 1.3 times the mean. sin(w p) is 0
    // at p = 0 and p = 1, so both ends match a plain orbit. For example, with 90 degrees at p =
    // 0.125 the angle is 90 * (0.125 + 0.3/(4π)), about 13.4 degrees instead of 11.25.
    return degrees * (progress + kSwing * std::sin(w * progress) / w);
}

// The shake of a hand: two tremors (4.3 and 8.7 Hz) of a few tenths of a
// degree, with phases from the seed, as a turn about the camera's own axes.
Mat3 handShake(double seconds, std::uint32_t seed)
{
    // seed % 1000 scaled by 0.0137 gives a phase from 0 to about 13.7 radians; seed 1 gives
    // 0.0137.
    const double phase = static_cast<double>(seed % 1000u) * 0.0137;
    // Both sines peak together at 0.37 degrees at most.
    const auto tremor = [&](double a, double b) {
        return 0.25 * std::sin(2.0 * std::numbers::pi * 4.3 * seconds + a + phase)
            + 0.12 * std::sin(2.0 * std::numbers::pi * 8.7 * seconds + b + 2.0 * phase);
    };
    const double yaw = tremor(0.0, 1.3) * std::numbers::pi / 180.0;
    const double pitch = tremor(2.1, 0.4) * std::numbers::pi / 180.0;
    const auto c = [](double a) { return static_cast<float>(std::cos(a)); };
    const auto s = [](double a) { return static_cast<float>(std::sin(a)); };
    const Mat3 aboutY{c(yaw), 0, s(yaw), 0, 1, 0, -s(yaw), 0, c(yaw)};
    const Mat3 aboutX{1, 0, 0, 0, c(pitch), -s(pitch), 0, s(pitch), c(pitch)};
    // Applied to a camera-space vector, this turns by the pitch first and then by the yaw.
    return multiply(aboutY, aboutX);
}

CameraPose SequenceGenerator::poseAt(double frame) const
{
    // Progress runs from 0 at the first frame to 1 at the last; with one frame it stays 0.
    // Exposure edges such as frame -0.25 give progress outside 0..1, which extends the path past
    // its ends.
    const double progress = m_options.frames > 1 ? frame / (m_options.frames - 1) : 0.0;
    switch (m_options.path) {
    case PathKind::Orbit: {
        // Orbit turns the start offset about the vertical by -degrees * progress. The camera keeps
        // its distance of about 3.52, from sqrt(0.4² + 3.5²), and keeps looking at the centre.
        const Mat3 turn = turnAboutVertical(-m_options.degrees * progress);
        const Vec3 centre = tracker::add(SyntheticScene::kObjectCentre, tracker::multiply(turn, kStartOffset));
        return {centre, lookAt(centre, SyntheticScene::kObjectCentre)};
    }
    case PathKind::Slide:
        // Slide moves along world x by distance * progress and keeps the start orientation.
        return {tracker::add(m_start.centre, {static_cast<float>(m_options.distance * progress), 0.0f, 0.0f}), m_start.rotation};
    case PathKind::Rotate:
        // Rotate applies a world-vertical turn on the left, which pans the camera about its fixed
        // start centre.
        return {m_start.centre, multiply(turnAboutVertical(m_options.degrees * progress), m_start.rotation)};
    case PathKind::HandHeld: {
        const Mat3 turn = turnAboutVertical(-handHeldAngle(m_options.degrees, progress));
        const Vec3 centre = tracker::add(SyntheticScene::kObjectCentre, tracker::multiply(turn, kStartOffset));
        // Multiplying the shake on the right turns the camera about its own axes, not the world's.
        return {centre,
                multiply(lookAt(centre, SyntheticScene::kObjectCentre), handShake(frame / m_options.frameRate, m_options.seed))};
    }
    case PathKind::Still:
        break;
    }
    // Still, and any value outside the switch, stays at the start pose.
    return m_start;
}

void SequenceGenerator::render(int frame, std::uint8_t* bgra) const
{
    const int width = m_options.width;
    const int height = m_options.height;
    const CameraPose camera = pose(frame);
    const bool blank = isBlank(frame);
    const bool occluded = isOccluded(frame);
    const double margin = (1.0 - kOccludedShare) / 2.0;
    // With an exposure, each pixel's scene point is also projected at the
    // exposure's opening and closing: the frame is blurred along the image
    // motion in between.
    const double halfExposure = m_options.exposure / 2.0;
    // Blank frames are flat grey, so they are never blurred even when an exposure is set.
    const bool blurred = halfExposure > 0.0 && !blank;
    const CameraPose opening = poseAt(frame - halfExposure);
    const CameraPose closing = poseAt(frame + halfExposure);
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Without blur these buffers stay empty, and rows are drawn straight into bgra.
    std::vector<std::uint8_t> sharp(blurred ? 4 * pixels : 0);
    std::vector<float> motion(blurred ? 2 * pixels : 0);
    std::uint8_t* target = blurred ? sharp.data() : bgra;
    // Each row writes only its own span of target and motion.
    platform::work::parallelFor(0, static_cast<std::size_t>(height), [&](std::size_t row) {
        const int y = static_cast<int>(row);
        // One generator per row keeps the noise independent of scheduling.
        std::mt19937 random(m_options.seed * 7919u + static_cast<std::uint32_t>(frame) * 104729u + static_cast<std::uint32_t>(y));
        // The deviation is forced positive because normal_distribution needs it; with noise 0 the
        // generator is never sampled.
        std::normal_distribution<double> noise(0.0, m_options.noise > 0.0 ? m_options.noise : 1.0);
        std::uint8_t* out = target + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        // margin is 0.075, so at 1280x720 the occluder covers x 96..1183 and y 54..665.
        const bool rowHidden = occluded && y >= margin * height && y < (1.0 - margin) * height;
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = out + 4 * static_cast<std::size_t>(x);
            if (blank || (rowHidden && x >= margin * width && x < (1.0 - margin) * width)) {
                const std::uint8_t grey = blank ? kBlankGrey : kOccluderGrey;
                fill(pixel, grey, grey, grey);
                continue;
            }
            const Vec3 ray = tracker::normalised(
                tracker::pixelRay(m_intrinsics, camera.rotation, static_cast<float>(x), static_cast<float>(y)));
            const auto hit = m_scene.trace(camera.centre, ray);
            // A miss shows sky grey 30 under a white tint. Noise is added before the tint scales
            // the grey.
            const double grey = (hit ? hit->grey : kSkyGrey) + (m_options.noise > 0.0 ? noise(random) : 0.0);
            const std::array<float, 3> tint = hit ? hit->tint : std::array<float, 3>{1.0f, 1.0f, 1.0f};
            // The tint is red, green, blue, so its indices run backwards into the blue-first
            // pixel.
            fill(pixel, toByte(grey * tint[2]), toByte(grey * tint[1]), toByte(grey * tint[0]));
            // Sky and occluder pixels keep the zeroed motion, so the blur leaves them as they are.
            if (blurred && hit) {
                // The hit point is rebuilt in the world and projected at the opening and closing
                // poses; the difference of the two projections is this pixel's motion over the
                // exposure.
                const Vec3 point = tracker::add(camera.centre, tracker::scale(ray, hit->distance));
                const tracker::Point2 from = tracker::projectPoint(m_intrinsics, opening.rotation, opening.centre, point);
                const tracker::Point2 to = tracker::projectPoint(m_intrinsics, closing.rotation, closing.centre, point);
                float* move = motion.data() + 2 * (row * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
                move[0] = to.x - from.x;
                move[1] = to.y - from.y;
            }
        }
    });
    if (blurred) {
        // The blur reads the sharp frame and writes the final pixels into bgra.
        blurAlongMotion(sharp.data(), motion.data(), width, height, bgra);
    }
}

} // namespace tamblin::synth
