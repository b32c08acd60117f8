/*
 * Runs tasks on the run loop's thread through closures that share one State (mutex, condition
 * variable and closed flag) by shared_ptr, so that closures still queued after the bridge is gone
 * keep a valid flag. Each closure checks the flag before it runs its task. runAndWait blocks the
 * calling worker on the condition until its task has run or close() wakes every waiter.
 */
#include "cloud/workflow/MainThreadBridge.h"

namespace tamblin::cloud {

MainThreadBridge::MainThreadBridge(platform::RunLoop& loop) : m_loop(loop), m_state(std::make_shared<State>()) { }

bool MainThreadBridge::runAndWait(std::function<void()> task)
{
    // On the loop's own thread, posting and then waiting would block the very loop that has to run
    // the task.
    if (m_loop.isLoopThread()) {
        if (isClosed()) {
            return false;
        }
        task();
        return true;
    }
    // Shared, because the closure can run after a closed bridge has already released this waiter.
    auto done = std::make_shared<bool>(false);
    std::shared_ptr<State> state = m_state;
    m_loop.post([state, done, task = std::move(task)] {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) {
                return;
            }
        }
        // Closing happens on this same thread, so the owner is alive here.
        task();
        std::lock_guard lock(state->mutex);
        *done = true;
        state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    // The predicate also covers a close that came before the wait began, as well as spurious
    // wakeups.
    state->changed.wait(lock, [&] { return *done || state->closed; });
    // False when the bridge closed first. A task that ran before the close still reports true.
    return *done;
}

void MainThreadBridge::post(std::function<void()> task)
{
    std::shared_ptr<State> state = m_state;
    m_loop.post([state, task = std::move(task)] {
        {
            std::lock_guard lock(state->mutex);
            if (state->closed) {
                return;
            }
        }
        task();
    });
}

void MainThreadBridge::close()
{
    std::lock_guard lock(m_state->mutex);
    m_state->closed = true;
    m_state->changed.notify_all();
}

bool MainThreadBridge::isClosed() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->closed;
}

} // namespace tamblin::cloud
