#pragma once

#include "platform/RunLoop.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace tamblin::platform {

// A run loop driven by hand with virtual time, for tests: a 5 s poll or a
// 120 s stall is exercised by advancing the clock, not by waiting. The thread
// that creates it is its loop thread.
class ManualRunLoop final : public RunLoop {
public:
    ManualRunLoop();

    void post(Task task) override;
    void postAndWait(Task task) override;
    TimerId schedule(Duration delay, bool repeats, Task task) override;
    void cancel(TimerId timer) override;
    Clock::time_point now() const override;
    bool isLoopThread() const override;

    // Runs every posted task, including tasks posted while running. Returns
    // how many ran. Loop thread only.
    int runPending();
    // Moves virtual time forward, firing due timers in time order and running
    // posted tasks in between. Loop thread only.
    void advance(Duration by);
    // Waits up to the real-time limit for a task to be posted, then runs the
    // pending ones. Returns whether any ran. Loop thread only.
    bool waitAndRun(Duration realTimeLimit);
    std::size_t timerCount() const;

private:
    struct Timer {
        Clock::time_point due;
        Duration interval;
        bool repeats;
        Task task;
    };

    bool fireNextTimerUpTo(Clock::time_point limit);

    std::thread::id m_loopThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<Task> m_tasks;
    std::map<TimerId, Timer> m_timers;
    TimerId m_nextTimer = 1;
    Clock::time_point m_now;
};

} // namespace tamblin::platform
