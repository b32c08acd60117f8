#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace tamblin::services {

// Holds push payloads per device token until the device long-polls
// "/push/<token>" for them.
class PushRelay {
public:
    void registerRoutes(httplib::Server& server);
    // Queues {"projectID": ..., "status": ...} for the device.
    void send(const std::string& deviceToken, const std::string& projectID, const std::string& status);
    // Waits up to the limit for payloads; answers them as a JSON array text,
    // or "" when none came.
    std::string take(const std::string& deviceToken, std::chrono::milliseconds wait);
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<std::string, std::deque<std::string>> m_pending;
    bool m_stopped = false;
};

} // namespace tamblin::services
