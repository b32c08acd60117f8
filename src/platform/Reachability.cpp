/*
 * Tells whether a TCP connection to the configured host and port can be opened, and can watch for
 * changes. probe resolves the name and hands each address in turn to connectOne until one
 * connects. currentReachabilityStatus probes the configured target and stores the answer in
 * m_lastKnown. startNotifier runs a watcher thread that sleeps on m_wake for the poll interval,
 * probes, and posts onChange to the run loop only when the answer differs from the previous one.
 * stopNotifier, also run by the destructor, sets m_stop under m_mutex, wakes the thread and joins
 * it.
 */
#include "platform/Reachability.h"

#include "platform/Settings.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tamblin::platform {

namespace {

// The socket is non-blocking so the wait can be bounded. EINPROGRESS means the handshake is under
// way: poll waits up to the time-out for the socket to become writable, and SO_ERROR then tells
// success from refusal. A poll that times out or fails leaves connected false, and the socket is
// closed in every case.
bool connectOne(const addrinfo& address, std::chrono::milliseconds timeout)
{
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        return false;
    }
    bool connected = ::connect(fd, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, static_cast<int>(timeout.count())) == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::close(fd);
    return connected;
}

} // namespace

Reachability::Config Reachability::Config::fromSettings()
{
    const Settings& settings = Settings::shared();
    Config config;
    config.host = settings.text(setting::kReachabilityHost);
    config.port = static_cast<int>(settings.integer(setting::kReachabilityPort));
    const auto interval = settings.integer(setting::kReachabilityPollMilliseconds);
    // A missing, zero or negative interval falls back to 2000 ms. connectTimeout is not read from
    // the settings and keeps its default.
    config.pollInterval = std::chrono::milliseconds(interval > 0 ? interval : 2000);
    return config;
}

Reachability::Reachability(Config config) : m_config(std::move(config)) { }

Reachability::~Reachability() { stopNotifier(); }

bool Reachability::probe(const std::string& host, int port, std::chrono::milliseconds timeout)
{
    // Ports outside 1..65535 are refused before any name lookup.
    if (host.empty() || port <= 0 || port > 65535) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    bool reachable = false;
    // Each address tried gets the full time-out in turn, so a name with three unanswering
    // addresses can block for about three time-outs.
    for (const addrinfo* address = found; address != nullptr && !reachable; address = address->ai_next) {
        reachable = connectOne(*address, timeout);
    }
    ::freeaddrinfo(found);
    return reachable;
}

bool Reachability::currentReachabilityStatus()
{
    const bool reachable = probe(m_config.host, m_config.port, m_config.connectTimeout);
    m_lastKnown.store(reachable);
    return reachable;
}

void Reachability::startNotifier(RunLoop& loop, Changed onChange)
{
    stopNotifier();
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    // The loop is captured by reference and must outlive the watcher. last starts from the most
    // recent answer, so a first probe that agrees with it posts nothing.
    m_watcher = std::thread([this, &loop, onChange = std::move(onChange)] {
        bool last = m_lastKnown.load();
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, m_config.pollInterval, [this] { return m_stop; })) {
            // The lock is released during the probe so that stopNotifier can set m_stop without
            // waiting for the connect. The join still waits for the probe to finish.
            lock.unlock();
            const bool now = currentReachabilityStatus();
            if (now != last) {
                last = now;
                loop.post([onChange, now] { onChange(now); });
            }
            lock.lock();
        }
    });
}

void Reachability::stopNotifier()
{
    {
        std::lock_guard lock(m_mutex);
        // m_stop is set under the lock so the watcher cannot check the predicate, miss the notify
        // and then sleep a full interval. Calling this with no watcher running is harmless.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
}

} // namespace tamblin::platform
