/*
 * Implements RunLoop on the thread of this QObject. Posted tasks become queued invocations. Timers
 * are QTimer children created on that thread and kept in a map by id. The mutex guards the map and
 * the id counter, because schedule and cancel may be called from any thread. An id is handed out
 * at once, before its timer exists.
 */
#include "platform/qt/QtRunLoop.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace tamblin::platform {

QtRunLoop::QtRunLoop() = default;

QtRunLoop::~QtRunLoop()
{
    // The main-loop pointer is cleared so that it does not go on naming a destroyed loop.
    if (RunLoop::main() == this) {
        RunLoop::setMain(nullptr);
    }
}

void QtRunLoop::post(Task task) { QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection); }

void QtRunLoop::postAndWait(Task task)
{
    // On the loop's own thread the task runs inline, because a blocking queued call to one's own
    // thread would wait for itself forever.
    if (isLoopThread()) {
        task();
        return;
    }
    QMetaObject::invokeMethod(this, std::move(task), Qt::BlockingQueuedConnection);
}

RunLoop::TimerId QtRunLoop::schedule(Duration delay, bool repeats, Task task)
{
    TimerId id = 0;
    {
        std::lock_guard lock(m_mutex);
        // Ids are taken under the lock, so callers on different threads always get distinct ids.
        id = m_nextTimer++;
    }
    auto create = [this, id, delay, repeats, task = std::move(task)]() mutable {
        auto* timer = new QTimer(this);
        timer->setSingleShot(!repeats);
        timer->setInterval(static_cast<int>(delay.count()));
        QObject::connect(timer, &QTimer::timeout, this, [this, id, repeats, task] {
            if (!repeats) {
                // A one-shot timer is removed from the map before its task runs, so the map holds
                // only timers that can still fire.
                cancel(id);
            }
            task();
        });
        {
            std::lock_guard lock(m_mutex);
            m_timers[id] = timer;
        }
        timer->start();
    };
    if (isLoopThread()) {
        create();
    } else {
        post(std::move(create));
    }
    return id;
}

void QtRunLoop::cancel(TimerId id)
{
    auto remove = [this, id] {
        QTimer* timer = nullptr;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_timers.find(id);
            if (it == m_timers.end()) {
                return;
            }
            timer = it->second;
            m_timers.erase(it);
        }
        timer->stop();
        // deleteLater is used because cancel may run inside this timer's own timeout handler.
        timer->deleteLater();
    };
    if (isLoopThread()) {
        remove();
    } else {
        post(std::move(remove));
    }
}

RunLoop::Clock::time_point QtRunLoop::now() const { return Clock::now(); }

// The loop thread is the thread this QObject belongs to.
bool QtRunLoop::isLoopThread() const { return QThread::currentThread() == thread(); }

} // namespace tamblin::platform
