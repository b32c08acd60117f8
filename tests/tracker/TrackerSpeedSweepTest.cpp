// The tracker on hand-held synthetic captures (noise texture, jitter, speed
// changes, motion blur) at 0.5, 1, 2 and 3 degrees of orbit per frame: the
// key frames it makes against those the 7-degree rule makes on the true
// geometry, and the share of its tracks that survive a frame against
// OpenCV's Lucas-Kanade tracker following the same features on the same
// frames. Counts, not times.
#include "SpeedSweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tamblin::bench {
namespace {

class TrackerSpeedSweep : public testing::TestWithParam<double> { };

TEST_P(TrackerSpeedSweep, KeyFramesFollowTheTruthAndTracksSurviveAsOpenCVs)
{
    const double speed = GetParam();
    const SweepResult r = runSweep(handHeldSequence(speed, sweepFrames(speed)), speed);
    char figures[160];
    std::snprintf(figures, sizeof figures, "%.1f deg/frame: key frames %d (truth %d), lost %d, survival %.1f%% (OpenCV %.1f%%)",
                  speed, r.keyFrames, r.truthKeyFrames, r.lostFrames, 100.0 * r.oursSurvival(), 100.0 * r.openCvSurvival());
    RecordProperty("figures", figures);
    SCOPED_TRACE(figures);
    ASSERT_GT(r.followed, 100);
    ASSERT_GE(r.truthKeyFrames, 2);
    if (speed <= 2.0) {
        EXPECT_LE(std::abs(r.keyFrames - r.truthKeyFrames), 1);
        EXPECT_GE(r.oursSurvival(), r.openCvSurvival() - 0.10);
    } else {
        // Tracks lost at this speed may cost photos, never a storm of them.
        EXPECT_LE(r.keyFrames, r.truthKeyFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(Speeds, TrackerSpeedSweep, testing::ValuesIn(kSweepSpeeds),
                         [](const testing::TestParamInfo<double>& speed) {
                             return "Degrees" + std::to_string(static_cast<int>(speed.param * 10)) + "Tenths";
                         });

} // namespace
} // namespace tamblin::bench
