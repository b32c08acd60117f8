#pragma once

#include "platform/RunLoop.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace tamblin::cloud {

// Hands a worker's results to the main thread and waits until they ran, like
// RunLoop::postAndWait, but lets the owner close it: after close() nothing
// more runs and every waiting worker is released with false, so an owner that
// is being destroyed on the main thread can join its workers without a
// deadlock.
class MainThreadBridge {
public:
    explicit MainThreadBridge(platform::RunLoop& loop);

    // Runs the task on the loop's thread and waits; inline on that thread.
    // False when the bridge was closed before the task could run.
    bool runAndWait(std::function<void()> task);
    // Runs the task later on the loop's thread unless the bridge is closed.
    void post(std::function<void()> task);
    // The function, made to do nothing once the bridge is closed (for
    // callbacks that may be queued on the loop after the owner is gone).
    template <class Arg> std::function<void(Arg)> guard(std::function<void(Arg)> function)
    {
        return [state = m_state, function = std::move(function)](Arg arg) {
            {
                std::lock_guard lock(state->mutex);
                if (state->closed) {
                    return;
                }
            }
            function(arg);
        };
    }
    // Main thread only.
    void close();
    bool isClosed() const;
    platform::RunLoop& loop() { return m_loop; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };

    platform::RunLoop& m_loop;
    std::shared_ptr<State> m_state;
};

} // namespace tamblin::cloud
