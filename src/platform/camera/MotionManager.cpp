/*
 * Simulates device-motion updates by polling a supplied attitude function on a repeating run-loop
 * timer, and caches the latest result for deviceMotion(). A new start replaces any earlier one.
 * The mutex guards the queue pointer, the start time and the cached attitude, which the timer
 * callback and outside callers share.
 */
#include "platform/camera/MotionManager.h"

#include <algorithm>
#include <cmath>

namespace tamblin::platform::camera {

MotionManager::MotionManager(AttitudeAt attitudes) : m_attitudes(std::move(attitudes)) { }

MotionManager::~MotionManager() { stopDeviceMotionUpdates(); }

void MotionManager::startDeviceMotionUpdates(RunLoop& queue, Handler handler)
{
    // Any running timer is cancelled first. With no attitude function nothing is scheduled, so
    // isDeviceMotionActive stays false.
    stopDeviceMotionUpdates();
    if (!m_attitudes) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_queue = &queue;
    m_started = queue.now();
    // The interval is whole milliseconds, at least 1. The default 1/60 s rounds to 17 ms, and
    // 0.0001 s rounds to 0, which is raised to 1.
    const auto interval = std::chrono::milliseconds(std::max<long>(1, std::lround(m_interval * 1000)));
    m_timer = queue.schedule(interval, true, [this, &queue, handler = std::move(handler)] {
        const double seconds = std::chrono::duration<double>(queue.now() - m_started).count();
        const std::optional<Attitude> attitude = m_attitudes(seconds);
        // A time with no attitude leaves m_latest unchanged and skips the handler.
        if (!attitude) {
            return;
        }
        {
            // The lock is released before handler runs, so a handler that calls deviceMotion()
            // does not block on m_mutex.
            std::lock_guard innerLock(m_mutex);
            m_latest = attitude;
        }
        handler(*attitude);
    });
}

void MotionManager::stopDeviceMotionUpdates()
{
    std::lock_guard lock(m_mutex);
    if (m_queue != nullptr) {
        m_queue->cancel(m_timer);
        m_queue = nullptr;
    }
}

bool MotionManager::isDeviceMotionActive() const
{
    std::lock_guard lock(m_mutex);
    return m_queue != nullptr;
}

std::optional<Attitude> MotionManager::deviceMotion() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

} // namespace tamblin::platform::camera
