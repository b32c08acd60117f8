#pragma once

#include "platform/RunLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tamblin::platform {

// Whether the service host can be reached: a TCP connection to host:port
// that completes within the time-out. A watcher thread probes again every
// interval and posts a change to the run loop when the answer flips.
class Reachability {
public:
    struct Config {
        std::string host;
        int port = 0;
        std::chrono::milliseconds connectTimeout{1500};
        std::chrono::milliseconds pollInterval{2000};

        // The reachability host, port and poll interval of the settings.
        static Config fromSettings();
    };
    using Changed = std::function<void(bool reachable)>;

    explicit Reachability(Config config);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Probes now (blocking up to the connect time-out).
    bool currentReachabilityStatus();
    // The last answer of a probe (false before the first one).
    bool lastKnown() const { return m_lastKnown.load(); }
    // (Re)starts the watcher: onChange runs on the loop's thread after every
    // flip of the answer. Replaces an earlier watcher.
    void startNotifier(RunLoop& loop, Changed onChange);
    void stopNotifier();

    const Config& config() const { return m_config; }

    // One probe of host:port; false when the name does not resolve or no
    // address accepts within the time-out.
    static bool probe(const std::string& host, int port, std::chrono::milliseconds timeout);

private:
    Config m_config;
    std::atomic<bool> m_lastKnown{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_watcher;
};

} // namespace tamblin::platform
