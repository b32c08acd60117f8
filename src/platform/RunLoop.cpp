/*
 * Keeps the process-wide main loop in an atomic pointer so any thread may read it or replace it.
 */
#include "platform/RunLoop.h"

#include <atomic>

namespace tamblin::platform {

namespace {
std::atomic<RunLoop*> g_mainLoop{nullptr};
}

RunLoop* RunLoop::main() { return g_mainLoop.load(); }

void RunLoop::setMain(RunLoop* loop) { g_mainLoop.store(loop); }

bool RunLoop::onMainThread()
{
    RunLoop* loop = main();
    return loop == nullptr || loop->isLoopThread();
}

} // namespace tamblin::platform
