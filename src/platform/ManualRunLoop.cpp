/*
 * Keeps posted tasks in a queue and timers in a map keyed by ids that start at 1 and increase, all
 * under one mutex, and runs them only when the loop thread calls runPending, advance or
 * waitAndRun. Virtual time is m_now: it starts at the clock's epoch and moves only when a timer
 * fires or advance ends. Tasks run with the mutex released, so they may post, schedule or cancel.
 */
#include "platform/ManualRunLoop.h"

#include <future>

namespace tamblin::platform {

ManualRunLoop::ManualRunLoop() : m_loopThread(std::this_thread::get_id()) { }

void ManualRunLoop::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_all();
}

void ManualRunLoop::postAndWait(Task task)
{
    // Runs the task at once on the loop thread: a queued task would need the runPending call that
    // only this blocked thread could make.
    if (isLoopThread()) {
        task();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // Capturing by reference holds because the caller blocks on finished until the task has run.
    post([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}

RunLoop::TimerId ManualRunLoop::schedule(Duration delay, bool repeats, Task task)
{
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextTimer++;
    // Due times are measured from virtual now, not from the real clock.
    m_timers.emplace(id, Timer{m_now + delay, delay, repeats, std::move(task)});
    return id;
}

void ManualRunLoop::cancel(TimerId timer)
{
    std::lock_guard lock(m_mutex);
    m_timers.erase(timer);
}

RunLoop::Clock::time_point ManualRunLoop::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

bool ManualRunLoop::isLoopThread() const { return std::this_thread::get_id() == m_loopThread; }

int ManualRunLoop::runPending()
{
    int ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                return ran;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        ++ran;
    }
}

bool ManualRunLoop::fireNextTimerUpTo(Clock::time_point limit)
{
    Task task;
    {
        std::lock_guard lock(m_mutex);
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // Picks the earliest due timer within the limit; on equal due times the lower id wins,
            // since the map iterates by id and only a strictly earlier time replaces the pick.
            if (it->second.due <= limit && (next == m_timers.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == m_timers.end()) {
            return false;
        }
        // The clock jumps to the due time before the task runs, so now() inside the task returns
        // its firing time.
        m_now = next->second.due;
        task = next->second.task;
        // A timer with a zero interval fires once and is removed, even when it repeats; otherwise
        // advance would keep firing it at the same time.
        if (next->second.repeats && next->second.interval.count() > 0) {
            next->second.due += next->second.interval;
        } else {
            m_timers.erase(next);
        }
    }
    // The copied task runs unlocked, so it may cancel its own timer or schedule new ones.
    task();
    return true;
}

void ManualRunLoop::advance(Duration by)
{
    // Example: a repeating 4 s timer scheduled at 0, then advance(10 s): it fires at 4 s and 8 s,
    // its next due time of 12 s is kept, and the clock ends at 10 s.
    const Clock::time_point limit = now() + by;
    runPending();
    while (fireNextTimerUpTo(limit)) {
        runPending();
    }
    std::lock_guard lock(m_mutex);
    m_now = limit;
}

bool ManualRunLoop::waitAndRun(Duration realTimeLimit)
{
    {
        std::unique_lock lock(m_mutex);
        // The predicate returns at once when tasks are already queued and ignores spurious
        // wakeups.
        m_posted.wait_for(lock, realTimeLimit, [this] { return !m_tasks.empty(); });
    }
    return runPending() > 0;
}

std::size_t ManualRunLoop::timerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_timers.size();
}

} // namespace tamblin::platform
