#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tamblin::platform {

// Tasks run one after another, in the order given, on a thread this object
// owns (started with the first task). Nothing outlives it: wait() returns
// once every task given so far has run, and destruction runs the tasks still
// queued and joins the thread.
class SerialQueue {
public:
    SerialQueue() = default;
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> task);
    // Must not be called from one of the queue's own tasks.
    void wait();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace tamblin::platform
