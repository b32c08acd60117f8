#pragma once

#include <atomic>

namespace tamblin::services {

// Switches tests flip to make the services misbehave.
struct Faults {
    // Every photo-scene answer is delayed this long.
    std::atomic<int> slowMilliseconds{0};
    // Every photo-scene request answers this HTTP status with an empty body (0: off).
    std::atomic<int> httpErrorStatus{0};
    // Photo-scene answers are replaced by text without any tagged value.
    std::atomic<bool> malformedAnswers{false};
    // Object downloads send their first bytes and then nothing more.
    std::atomic<bool> stallDownloads{false};
};

} // namespace tamblin::services
