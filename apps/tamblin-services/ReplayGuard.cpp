/*
 * Checks request time stamps against a window around now and remembers each signature until its
 * stamp leaves that window, pruning expired entries under the mutex at every lookup.
 */
#include "ReplayGuard.h"

#include "platform/Failure.h"

namespace tamblin::services {

bool ReplayGuard::fresh(Clock::time_point signedAt, Clock::time_point now, std::string* error) const
{
    // Both ends count as fresh: with a 300 s window and now at T, stamps from T-300 s to T+300 s
    // pass.
    if (signedAt < now - m_window || signedAt > now + m_window) {
        return platform::fail(error,
                              "the request's time stamp is more than " + std::to_string(m_window.count())
                                  + " s away from the service's time");
    }
    return true;
}

void ReplayGuard::forgetExpired(Clock::time_point now)
{
    // A signature past its window is refused as stale, so it need not be
    // remembered any longer.
    for (auto expired = m_expiry.begin(); expired != m_expiry.end() && expired->first < now;) {
        // Expiry times are sorted, so pruning stops at the first one not yet past.
        m_seen.erase(expired->second);
        expired = m_expiry.erase(expired);
    }
}

bool ReplayGuard::seen(const std::string& signature, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    forgetExpired(now);
    return m_seen.count(signature) != 0;
}

bool ReplayGuard::firstUse(const std::string& signature, Clock::time_point signedAt, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    forgetExpired(now);
    if (!m_seen.insert(signature).second) {
        return false;
    }
    // Kept until signedAt plus the window, after which fresh refuses the stamp anyway.
    m_expiry.emplace(signedAt + m_window, signature);
    return true;
}

} // namespace tamblin::services
