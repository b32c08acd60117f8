#pragma once

#include "platform/RunLoop.h"
#include "platform/camera/CameraTypes.h"

#include <functional>
#include <mutex>

namespace tamblin::platform::camera {

// The motion sensor: device-motion updates at a set interval on a run loop,
// each with the attitude as rotation matrix and as yaw, pitch and roll. The
// attitudes come from a function of the time since the updates started (a
// capture sequence's per-frame attitudes), or there are none.
class MotionManager {
public:
    using AttitudeAt = std::function<std::optional<Attitude>(double seconds)>;
    using Handler = std::function<void(const Attitude& attitude)>;

    explicit MotionManager(AttitudeAt attitudes = {});
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool isDeviceMotionAvailable() const { return static_cast<bool>(m_attitudes); }
    double deviceMotionUpdateInterval() const { return m_interval; }
    void setDeviceMotionUpdateInterval(double seconds) { m_interval = seconds; }

    void startDeviceMotionUpdates(RunLoop& queue, Handler handler);
    void stopDeviceMotionUpdates();
    bool isDeviceMotionActive() const;
    // The latest attitude delivered, or none yet.
    std::optional<Attitude> deviceMotion() const;

private:
    AttitudeAt m_attitudes;
    double m_interval = 1.0 / 60;
    mutable std::mutex m_mutex;
    RunLoop* m_queue = nullptr;
    RunLoop::TimerId m_timer = 0;
    RunLoop::Clock::time_point m_started;
    std::optional<Attitude> m_latest;
};

} // namespace tamblin::platform::camera
