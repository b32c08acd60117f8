#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace tamblin::platform {

// The concurrent work queue: parallel loops, task groups and detached threads.
namespace work {

// Calls body(i) for every i in [begin, end) on the concurrent queue and
// returns when all calls have finished.
void parallelFor(std::size_t begin, std::size_t end, const std::function<void(std::size_t)>& body);

// Starts the function on a thread of its own that nobody joins.
void detach(std::function<void()> fn);

} // namespace work

// Tasks run on the concurrent queue; wait() returns once every task added so
// far has finished. The destructor waits too.
class TaskGroup {
public:
    TaskGroup();
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void run(std::function<void()> task);
    void wait();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tamblin::platform
