/*
 * Maps the work calls onto oneTBB. parallelFor splits the index range into blocks that the
 * scheduler runs on its worker threads, and TaskGroup wraps one task_group behind its Impl.
 */
#include "platform/Work.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <thread>

namespace tamblin::platform {

void work::parallelFor(std::size_t begin, std::size_t end, const std::function<void(std::size_t)>& body)
{
    if (begin >= end) {
        return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end), [&body](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            body(i);
        }
    });
}

void work::detach(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

struct TaskGroup::Impl {
    tbb::task_group group;
};

TaskGroup::TaskGroup() : m_impl(std::make_unique<Impl>()) { }

// Waits, so that no task is still running when the group's state is destroyed.
TaskGroup::~TaskGroup() { m_impl->group.wait(); }

void TaskGroup::run(std::function<void()> task) { m_impl->group.run(std::move(task)); }

void TaskGroup::wait() { m_impl->group.wait(); }

} // namespace tamblin::platform
