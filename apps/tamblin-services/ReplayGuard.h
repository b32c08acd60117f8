#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace tamblin::services {

// Refuses signed requests that are stale or seen before: a request's time
// stamp must lie within the window around now, and its signature is
// remembered until its time stamp leaves the window, so that a captured
// request cannot be sent again. Memory is bounded by the requests of one
// window.
class ReplayGuard {
public:
    using Clock = std::chrono::system_clock;

    explicit ReplayGuard(std::chrono::seconds window) : m_window(window) { }

    std::chrono::seconds window() const { return m_window; }
    // Whether the time stamp is within the window around now; false with
    // the reason.
    bool fresh(Clock::time_point signedAt, Clock::time_point now, std::string* error) const;
    // Remembers the signature; false when it was seen within the window.
    bool firstUse(const std::string& signature, Clock::time_point signedAt, Clock::time_point now);
    // Whether the signature was remembered and is still within its window.
    bool seen(const std::string& signature, Clock::time_point now);

private:
    void forgetExpired(Clock::time_point now);

    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::set<std::string> m_seen;
    std::multimap<Clock::time_point, std::string> m_expiry; // when a signature may be forgotten
};

} // namespace tamblin::services
