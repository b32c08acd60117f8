/*
 * Waits for changes in one folder through a non-blocking inotify descriptor opened and watched at
 * construction and closed at destruction. waitUntil tests the caller's condition, sleeps in poll
 * until the folder reports an event or the time runs out, empties the event queue, and tests the
 * condition again.
 */
#include "support/FolderWatch.h"

#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace tamblin::test {

FolderWatch::FolderWatch(const std::string& folder) : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
{
    if (m_fd < 0 || ::inotify_add_watch(m_fd, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        throw std::runtime_error("cannot watch " + folder);
    }
}

FolderWatch::~FolderWatch() { ::close(m_fd); }

bool FolderWatch::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + limit;
    while (!condition()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // The remainder is cut down to whole milliseconds, so 0.4 ms left counts as 0 and ends the
        // wait with false instead of polling for nothing.
        if (left.count() <= 0) {
            return false;
        }
        pollfd watched{m_fd, POLLIN, 0};
        // A return of 0 (timeout) or -1 (error or signal) also just loops back, and the next pass
        // either finds the condition true or the time gone.
        if (::poll(&watched, 1, static_cast<int>(left.count())) > 0) {
            // The events only wake us; the condition says what happened.
            alignas(inotify_event) char events[4096];
            // The reads go on until the non-blocking descriptor has nothing left, so the next poll
            // sleeps until something new happens instead of waking at once on old events.
            while (::read(m_fd, events, sizeof events) > 0) { }
        }
    }
    return true;
}

} // namespace tamblin::test
