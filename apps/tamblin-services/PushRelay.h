#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace tamblin::services {

class ServiceDatabase;

// Holds push payloads per device token until the device long-polls
// "/push/<token>" for them. With a database, payloads are kept there until
// taken, so that a restarted relay still delivers them.
class PushRelay {
public:
    explicit PushRelay(ServiceDatabase* database = nullptr);

    void registerRoutes(httplib::Server& server);
    // {"projectID": ..., "status": ...}
    static std::string payload(const std::string& projectID, const std::string& status);
    // Queues the payload for the device (not stored in the database).
    void send(const std::string& deviceToken, const std::string& projectID, const std::string& status);
    // Queues a payload the database holds already under this id.
    void sendStored(const std::string& deviceToken, std::int64_t storedId, const std::string& payload);
    // Waits up to the limit for payloads; answers them as a JSON array text,
    // or "" when none came.
    std::string take(const std::string& deviceToken, std::chrono::milliseconds wait);
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    struct Pending {
        std::int64_t storedId = 0; // 0: not in the database
        std::string payload;
    };
    ServiceDatabase* m_database;
    std::map<std::string, std::deque<Pending>> m_pending;
    bool m_stopped = false;
};

} // namespace tamblin::services
