#include "support/EventWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

namespace tamblin::test {

bool runUntil(const std::function<bool()>& condition, int milliseconds)
{
    // A timed QCoreApplication::processEvents() never sleeps: it drops
    // WaitForMoreEvents and spins a core until its time is up.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QTimer heartbeat;
    heartbeat.start(10);
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

} // namespace tamblin::test
