#include "platform/Work.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace tamblin::platform {
namespace {

TEST(Work, ParallelForVisitsEveryIndexOnce)
{
    std::vector<std::atomic<int>> visits(10000);
    work::parallelFor(0, visits.size(), [&](std::size_t i) { visits[i].fetch_add(1); });
    for (std::size_t i = 0; i < visits.size(); ++i) {
        ASSERT_EQ(visits[i].load(), 1) << i;
    }
    work::parallelFor(5, 5, [](std::size_t) { FAIL() << "empty range ran"; });
}

TEST(Work, TaskGroupWaitsForEveryTask)
{
    std::atomic<int> done{0};
    TaskGroup group;
    for (int i = 0; i < 64; ++i) {
        group.run([&] { done.fetch_add(1); });
    }
    group.wait();
    EXPECT_EQ(done.load(), 64);
}

TEST(Work, DetachRunsOnAnotherThread)
{
    // Shared, since the detached thread may still hold it after get() returns.
    auto ranOn = std::make_shared<std::promise<std::thread::id>>();
    std::future<std::thread::id> result = ranOn->get_future();
    work::detach([ranOn] { ranOn->set_value(std::this_thread::get_id()); });
    // Thread ids are compared, not handed to EXPECT_NE: printing them needs
    // the library's operator<< for thread ids, which optimised builds of the
    // tests failed to link.
    EXPECT_TRUE(result.get() != std::this_thread::get_id());
}

TEST(SerialQueue, RunsTasksInOrderOnItsOwnThreadAndFinishesThemBeforeItGoes)
{
    std::vector<int> order; // written by the queue's thread only
    std::thread::id ranOn;
    {
        SerialQueue queue;
        for (int i = 0; i < 4; ++i) {
            queue.post([&order, &ranOn, i] {
                order.push_back(i);
                ranOn = std::this_thread::get_id();
            });
        }
        queue.wait();
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

        // Tasks still queued when the queue goes run before it is gone.
        std::promise<void> gate;
        std::shared_future<void> opened = gate.get_future().share();
        queue.post([opened] { opened.wait(); });
        for (int i = 4; i < 7; ++i) {
            queue.post([&order, i] { order.push_back(i); });
        }
        gate.set_value();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(ranOn != std::this_thread::get_id());
}

} // namespace
} // namespace tamblin::platform
