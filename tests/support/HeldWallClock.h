#pragma once

#include "platform/WallClock.h"

#include <cstdint>

namespace tamblin::test {

// Holds the program's wall clock for a test's span, starting at the real
// time, so that the test steps to the next second (project names are made
// per second) instead of sleeping through it.
class HeldWallClock {
public:
    HeldWallClock() { platform::wall_clock::hold(platform::wall_clock::now()); }
    ~HeldWallClock() { platform::wall_clock::release(); }
    HeldWallClock(const HeldWallClock&) = delete;
    HeldWallClock& operator=(const HeldWallClock&) = delete;

    void advance(std::int64_t seconds = 1) { platform::wall_clock::advance(seconds); }
};

} // namespace tamblin::test
