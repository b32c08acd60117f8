#pragma once

#include <cstdint>

namespace tamblin::tracker {

// What a frame gave, and the tracker's stored state. The gaps in the
// numbering are codes the tracker never produces; tests of the state only
// ever ask "tracking" (1..5) or "lost" (6..12).
enum TrackerStatus : std::int32_t {
    TS_IDLE = 0,
    TS_OK = 2,
    TS_OK_KEYFRAME = 3,
    TS_OK_STALE = 4,
    LOST_TRACKING = 7,
    TS_LOST_MATCHING = 8,
    TS_FEW_CORNERS = 10,
};

inline constexpr bool isTrackingStatus(int status) { return status >= 1 && status <= 5; }
inline constexpr bool isLostStatus(int status) { return status >= 6 && status <= 12; }

} // namespace tamblin::tracker
