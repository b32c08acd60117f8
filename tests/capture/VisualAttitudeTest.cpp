// The attitude read from the pictures against the synthetic camera's true
// one: the turn of the view between frames, on the paths a person films.
#include "capture/VisualAttitude.h"
#include "synth/SequenceGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tamblin::capture::test {
namespace {

using Rotation = VisualAttitude::Rotation;

// Angle in degrees of the rotation a^T b (a and b row-major, camera to
// world); the trace of a^T b is the sum of the entries' products.
double degreesBetween(const Rotation& a, const Rotation& b)
{
    double trace = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        trace += double(a[i]) * double(b[i]);
    }
    return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) * 180.0 / 3.14159265358979;
}

// The synthetic camera's focal length at 640 pixels wide, as the tracker's.
constexpr float kFocal = 596.0f;

// A path drawn at 640x360, each frame handed over as the capture screen
// hands it.
class Path {
public:
    explicit Path(synth::SequenceOptions options) : m_generator(withWorkingSize(std::move(options))) { }

    const synth::SequenceGenerator& generator() const { return m_generator; }

    Rotation feed(VisualAttitude& attitude, int frame)
    {
        m_generator.render(frame, m_bgra.data());
        return attitude.update(m_bgra.data(), kWidth, kHeight, kWidth * 4);
    }

    // A frame of one flat grey: nothing to follow.
    Rotation feedFlat(VisualAttitude& attitude)
    {
        std::fill(m_bgra.begin(), m_bgra.end(), std::uint8_t(128));
        return attitude.update(m_bgra.data(), kWidth, kHeight, kWidth * 4);
    }

private:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;
    static synth::SequenceOptions withWorkingSize(synth::SequenceOptions options)
    {
        options.width = kWidth;
        options.height = kHeight;
        return options;
    }

    synth::SequenceGenerator m_generator;
    std::vector<std::uint8_t> m_bgra = std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 4);
};

struct PathCase {
    const char* name;
    synth::PathKind path;
    synth::SceneKind scene;
    int frames;
    double degrees;
};

TEST(VisualAttitude, FollowsTheTurnOfTheViewOnEveryPath)
{
    const PathCase cases[] = {
        {"orbit around the object", synth::PathKind::Orbit, synth::SceneKind::Object, 40, 40},
        {"hand-held orbit in the room", synth::PathKind::HandHeld, synth::SceneKind::Room, 40, 40},
        {"pan without moving", synth::PathKind::Rotate, synth::SceneKind::Room, 30, 30},
        {"slide without turning", synth::PathKind::Slide, synth::SceneKind::Room, 30, 0},
        {"held still", synth::PathKind::Still, synth::SceneKind::Room, 10, 0},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        synth::SequenceOptions options;
        options.path = c.path;
        options.scene = c.scene;
        options.frames = c.frames;
        options.degrees = c.degrees > 0 ? c.degrees : options.degrees;
        Path path(options);
        const synth::SequenceGenerator& generator = path.generator();
        VisualAttitude attitude(kFocal);
        Rotation firstSeen{};
        double worst = 0;
        double turned = 0;
        for (int f = 0; f < options.frames; ++f) {
            const Rotation seen = path.feed(attitude, f);
            if (f == 0) {
                firstSeen = seen;
                continue;
            }
            const double truth = degreesBetween(generator.pose(0).rotation, generator.pose(f).rotation);
            const double estimated = degreesBetween(firstSeen, seen);
            worst = std::max(worst, std::abs(estimated - truth));
            turned = truth;
        }
        // Within a degree over the whole path, or an eighth of the turn: over
        // a narrow view a turn and a sideways step look much alike, and the
        // tracker's key frames (at 7 degrees of parallax) need no better.
        EXPECT_LT(worst, std::max(1.0, 0.125 * turned)) << "turned " << turned << " degrees";
    }
}

// A frame without pixels or a jump to another view loses no attitude: the
// estimate goes on from where it was.
TEST(VisualAttitude, AJumpOrAnEmptyFrameKeepsTheLastAttitude)
{
    synth::SequenceOptions options;
    options.frames = 20;
    options.degrees = 20;
    Path path(options);
    VisualAttitude attitude(kFocal);
    Rotation last{};
    for (int f = 0; f < 10; ++f) {
        last = path.feed(attitude, f);
    }
    EXPECT_EQ(attitude.update(nullptr, 0, 0, 0), last);
    EXPECT_LT(degreesBetween(last, path.feedFlat(attitude)), 0.5);
}

} // namespace
} // namespace tamblin::capture::test
