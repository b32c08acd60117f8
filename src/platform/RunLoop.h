#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tamblin::platform {

// The main run loop: everything user-facing (touches, alerts, timers, the
// registry) lives on its thread. Workers hand results over with post or
// postAndWait.
class RunLoop {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;
    using TimerId = std::uint64_t;
    using Task = std::function<void()>;

    virtual ~RunLoop() = default;

    // Queues the task to run on the loop's thread; returns at once.
    virtual void post(Task task) = 0;
    // Runs the task on the loop's thread and waits until it has run. On the
    // loop's own thread the task runs inline.
    virtual void postAndWait(Task task) = 0;
    // Runs the task after the delay, once or every delay until cancelled.
    virtual TimerId schedule(Duration delay, bool repeats, Task task) = 0;
    virtual void cancel(TimerId timer) = 0;
    virtual Clock::time_point now() const = 0;
    virtual bool isLoopThread() const = 0;

    // The process's main loop. Absent until the application or a test sets one.
    static RunLoop* main();
    static void setMain(RunLoop* loop);
    // True on the main loop's thread, and everywhere while no loop is set.
    static bool onMainThread();
};

} // namespace tamblin::platform
