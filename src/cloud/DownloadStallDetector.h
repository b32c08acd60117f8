#pragma once

#include <chrono>
#include <functional>

namespace tamblin::cloud {

// Watches a download's received byte count; a count that has not changed for
// the threshold (120 s by default) means the transfer is stalled.
class DownloadStallDetector {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit DownloadStallDetector(std::chrono::milliseconds threshold = std::chrono::seconds(120), Now now = Clock::now);

    void reset();
    // Called at every progress report; answers true when the transfer must
    // be aborted.
    bool isStalled(double receivedBytes);

    double previousDownloadedSize() const { return m_dPreviousDownloadedSize; }

private:
    std::chrono::milliseconds m_threshold;
    Now m_now;
    double m_dPreviousDownloadedSize = 0;
    Clock::time_point m_tLastTimeDownloadedSizeChanged;
};

} // namespace tamblin::cloud
