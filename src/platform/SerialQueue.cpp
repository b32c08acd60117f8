/*
 * Runs posted tasks in order on a worker thread that the first post starts. m_busy covers the gap
 * between popping a task and finishing it, so wait() does not return while a task is running.
 */
#include "platform/SerialQueue.h"

namespace tamblin::platform {

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        // run returns only once the queue is empty, so tasks still queued run before the join.
        // With no post ever made there is no thread to join.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SerialQueue::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        // The thread is started under the mutex, so two concurrent first posts start only one
        // thread.
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
    }
    m_changed.notify_all();
}

void SerialQueue::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_tasks.empty() && !m_busy; });
}

void SerialQueue::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        if (m_tasks.empty()) {
            return; // stopping, and everything queued has run
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        lock.unlock();
        task();
        task = nullptr; // what the task holds goes before wait() returns
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace tamblin::platform
