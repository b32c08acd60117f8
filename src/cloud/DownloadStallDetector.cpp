/*
 * Stall detection keeps the last byte count and the moment it changed, both read through the
 * injected clock; reset restarts the wait from zero bytes.
 */
#include "cloud/DownloadStallDetector.h"

namespace tamblin::cloud {

DownloadStallDetector::DownloadStallDetector(std::chrono::milliseconds threshold, Now now)
    : m_threshold(threshold), m_now(std::move(now)), m_tLastTimeDownloadedSizeChanged(m_now())
{
}

void DownloadStallDetector::reset()
{
    m_dPreviousDownloadedSize = 0;
    m_tLastTimeDownloadedSizeChanged = m_now();
}

bool DownloadStallDetector::isStalled(double receivedBytes)
{
    const Clock::time_point now = m_now();
    if (receivedBytes != m_dPreviousDownloadedSize) {
        m_dPreviousDownloadedSize = receivedBytes;
        m_tLastTimeDownloadedSizeChanged = now;
        return false;
    }
    // Reaching the threshold exactly already counts: a count unchanged for 120 s answers true.
    return now - m_tLastTimeDownloadedSizeChanged >= m_threshold;
}

} // namespace tamblin::cloud
