#include "platform/WallClock.h"

#include <atomic>
#include <ctime>

namespace tamblin::platform::wall_clock {

namespace {

// Read from any thread; the held time is one value, so a reader sees either
// the system clock or a whole held time.
std::atomic<bool> g_held{false};
std::atomic<std::int64_t> g_heldSeconds{0};

} // namespace

std::int64_t now()
{
    if (g_held.load(std::memory_order_acquire)) {
        return g_heldSeconds.load(std::memory_order_acquire);
    }
    return static_cast<std::int64_t>(std::time(nullptr));
}

void hold(std::int64_t secondsSinceEpoch)
{
    g_heldSeconds.store(secondsSinceEpoch, std::memory_order_release);
    g_held.store(true, std::memory_order_release);
}

void advance(std::int64_t seconds)
{
    if (g_held.load(std::memory_order_acquire)) {
        g_heldSeconds.fetch_add(seconds, std::memory_order_acq_rel);
    }
}

void release() { g_held.store(false, std::memory_order_release); }

} // namespace tamblin::platform::wall_clock
