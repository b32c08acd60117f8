#pragma once

#include "platform/RunLoop.h"

#include <functional>

namespace tamblin::platform::gl {

// Calls its target at the display rate (60 Hz) on a run loop, with the time
// of the call in seconds, while started.
class DisplayLink {
public:
    using Target = std::function<void(double timestamp)>;

    DisplayLink(RunLoop& loop, Target target);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    void start();
    void stop();
    bool isRunning() const { return m_timer != 0; }

    static constexpr RunLoop::Duration kInterval{16};

private:
    RunLoop& m_loop;
    Target m_target;
    RunLoop::TimerId m_timer = 0;
};

} // namespace tamblin::platform::gl
