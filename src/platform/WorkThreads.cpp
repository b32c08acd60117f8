// The concurrent work queue on plain threads, for the ThreadSanitizer build:
// oneTBB is not built with it, so its scheduler's synchronisation would be
// invisible and races in our loop bodies and tasks would hide among its
// own. Same contract as the oneTBB back end, without its speed.
#include "platform/Work.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tamblin::platform {

void work::parallelFor(std::size_t begin, std::size_t end, const std::function<void(std::size_t)>& body)
{
    if (begin >= end) {
        return;
    }
    const std::size_t threadCount = std::min<std::size_t>(end - begin, std::max(2u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{begin};
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (std::size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < end; i = next++) {
                body(i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void work::detach(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

struct TaskGroup::Impl {
    std::mutex mutex;
    std::vector<std::thread> running;
};

TaskGroup::TaskGroup() : m_impl(std::make_unique<Impl>()) { }

TaskGroup::~TaskGroup() { wait(); }

void TaskGroup::run(std::function<void()> task)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->running.emplace_back(std::move(task));
}

void TaskGroup::wait()
{
    // Tasks may add tasks; wait until a round finds none left.
    for (;;) {
        std::vector<std::thread> started;
        {
            const std::lock_guard lock(m_impl->mutex);
            started.swap(m_impl->running);
        }
        if (started.empty()) {
            return;
        }
        for (std::thread& thread : started) {
            thread.join();
        }
    }
}

} // namespace tamblin::platform
