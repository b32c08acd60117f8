/*
 * Checks ManualRunLoop, whose clock moves only when advance is called, and RunLoop's choice of
 * main thread. Within one advance, timers fire in order of due time. They see now() equal to their
 * due time and may schedule further timers. postAndWait from another thread waits until waitAndRun
 * on the loop's thread takes the task, but runs at once when called on that thread.
 */
#include "platform/ManualRunLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tamblin::platform {
namespace {

using std::chrono::seconds;

TEST(ManualRunLoop, TimersFireInVirtualTime)
{
    ManualRunLoop loop;
    std::vector<std::string> fired;
    const auto poll = loop.schedule(seconds(5), true, [&] { fired.push_back("poll"); });
    loop.schedule(std::chrono::milliseconds(100), false, [&] { fired.push_back("open"); });
    loop.schedule(seconds(12), false, [&] { fired.push_back("late"); });

    loop.advance(seconds(11));
    // Over 11 s, the 100 ms single shot fires first, then the 5 s repeat fires at 5 and 10. The 12
    // s shot is not yet due.
    EXPECT_EQ(fired, (std::vector<std::string>{"open", "poll", "poll"}));
    EXPECT_EQ(loop.now().time_since_epoch(), seconds(11));

    loop.cancel(poll);
    // Advancing to 31 s fires only the 12 s shot. With poll cancelled and both single shots spent,
    // no timers remain.
    loop.advance(seconds(20));
    EXPECT_EQ(fired, (std::vector<std::string>{"open", "poll", "poll", "late"}));
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST(ManualRunLoop, TimerSeesItsOwnDueTimeAndCanScheduleMore)
{
    ManualRunLoop loop;
    std::vector<long> times;
    loop.schedule(seconds(2), false, [&] {
        times.push_back(std::chrono::duration_cast<seconds>(loop.now().time_since_epoch()).count());
        loop.schedule(seconds(3), false,
                      [&] { times.push_back(std::chrono::duration_cast<seconds>(loop.now().time_since_epoch()).count()); });
    });
    loop.advance(seconds(10));
    // The inner timer, scheduled at 2 s for 3 s later, fires at 5 within the same advance to 10.
    EXPECT_EQ(times, (std::vector<long>{2, 5}));
}

TEST(ManualRunLoop, PostAndWaitFromWorkerRunsOnLoopThread)
{
    ManualRunLoop loop;
    std::thread::id ranOn;
    bool workerDone = false;
    std::thread worker([&] {
        loop.postAndWait([&] { ranOn = std::this_thread::get_id(); });
        workerDone = true;
    });
    // Keep waiting until waitAndRun reports that it has run the worker's task.
    while (!loop.waitAndRun(std::chrono::milliseconds(50))) { }
    worker.join();
    EXPECT_TRUE(workerDone);
    EXPECT_TRUE(ranOn == std::this_thread::get_id());

    // On the loop's own thread it runs inline.
    bool inline_ = false;
    loop.postAndWait([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}

TEST(RunLoop, MainLoopDecidesTheMainThread)
{
    EXPECT_TRUE(RunLoop::onMainThread()); // no loop set
    ManualRunLoop loop;
    RunLoop::setMain(&loop);
    bool workerOnMain = true;
    // With a main loop set, a worker thread is not the main thread.
    std::thread([&] { workerOnMain = RunLoop::onMainThread(); }).join();
    EXPECT_TRUE(RunLoop::onMainThread());
    EXPECT_FALSE(workerOnMain);
    // Clear the main loop so later tests see the unset state and no pointer to the destroyed loop
    // remains.
    RunLoop::setMain(nullptr);
}

} // namespace
} // namespace tamblin::platform
