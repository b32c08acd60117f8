#pragma once

#include <functional>

namespace tamblin::test {

// Runs the Qt event loop until the condition holds; false after the time
// limit. Sleeps until the next event instead of spinning, waking at least
// every few milliseconds for conditions another thread changes. Screens
// dismissed with deleteLater() go as they would in the main loop.
bool runUntil(const std::function<bool()>& condition, int milliseconds = 20000);

} // namespace tamblin::test
