#pragma once

#include "platform/RunLoop.h"

#include <QObject>

#include <map>
#include <mutex>

class QTimer;

namespace tamblin::platform {

// The run loop of the Qt application: tasks and timers run on the thread of
// the QObject it is created on (the GUI thread).
class QtRunLoop final : public QObject, public RunLoop {
public:
    QtRunLoop();
    ~QtRunLoop() override;

    void post(Task task) override;
    void postAndWait(Task task) override;
    TimerId schedule(Duration delay, bool repeats, Task task) override;
    void cancel(TimerId timer) override;
    Clock::time_point now() const override;
    bool isLoopThread() const override;

private:
    std::mutex m_mutex;
    std::map<TimerId, QTimer*> m_timers;
    TimerId m_nextTimer = 1;
};

} // namespace tamblin::platform
