#pragma once

#include <cstdint>

namespace tamblin::platform::wall_clock {

// Seconds since the epoch as the program reads them for names and stamps
// made "now": the system clock, unless a time was held. Holding a time lets
// a test move through several seconds without waiting for them.
std::int64_t now();

// From here on now() answers this time, until advanced or released.
void hold(std::int64_t secondsSinceEpoch);
// Moves a held time on (nothing while the system clock is read).
void advance(std::int64_t seconds);
// Back to the system clock.
void release();

} // namespace tamblin::platform::wall_clock
