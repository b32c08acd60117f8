/*
 * Holds push payloads per device token until a client long-polls for them over HTTP. Payloads kept
 * in the database carry a nonzero stored id and are reloaded at construction, while `send` queues
 * payloads with id 0 that are never stored. `take` waits for an arrival, drains the token's whole
 * queue as one JSON array and only then drops the stored entries, and `stop` wakes every waiter.
 */
#include "PushRelay.h"

#include "ServiceDatabase.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace tamblin::services {

// Reloads pushes stored but not yet taken, so a restarted relay still delivers them.
PushRelay::PushRelay(ServiceDatabase* database) : m_database(database)
{
    if (m_database != nullptr) {
        for (ServiceDatabase::Push& push : m_database->pendingPushes()) {
            m_pending[push.deviceToken].push_back({push.id, std::move(push.payload)});
        }
    }
}

std::string PushRelay::payload(const std::string& projectID, const std::string& status)
{
    return nlohmann::json{{"projectID", projectID}, {"status", status}}.dump();
}

void PushRelay::send(const std::string& deviceToken, const std::string& projectID, const std::string& status)
{
    sendStored(deviceToken, 0, payload(projectID, status));
}

void PushRelay::sendStored(const std::string& deviceToken, std::int64_t storedId, const std::string& payload)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending[deviceToken].push_back({storedId, payload});
    }
    m_arrived.notify_all();
}

std::string PushRelay::take(const std::string& deviceToken, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    // Indexing creates an empty queue for an unknown token; the wait ends early on stop or
    // arrival.
    m_arrived.wait_for(lock, wait, [&] { return m_stopped || !m_pending[deviceToken].empty(); });
    std::deque<Pending>& queue = m_pending[deviceToken];
    if (queue.empty()) {
        return {};
    }
    std::string array = "[";
    std::vector<std::int64_t> taken;
    for (const Pending& pending : queue) {
        // Payloads are joined as raw JSON text, so two payloads a and b give "[a,b]".
        array += (array.size() > 1 ? "," : "") + pending.payload;
        if (pending.storedId != 0) {
            taken.push_back(pending.storedId);
        }
    }
    queue.clear();
    // Only entries with a nonzero stored id are removed from the database.
    if (m_database != nullptr && !taken.empty()) {
        m_database->dropPushes(taken);
    }
    return array + "]";
}

void PushRelay::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_arrived.notify_all();
}

void PushRelay::registerRoutes(httplib::Server& server)
{
    server.Get("/push/([^/]+)", [this](const httplib::Request& request, httplib::Response& response) {
        long waitSeconds = 25;
        if (request.has_param("wait")) {
            // A wait of 90 becomes 60; a negative or non-numeric value becomes 0.
            waitSeconds = std::clamp(std::strtol(request.get_param_value("wait").c_str(), nullptr, 10), 0L, 60L);
        }
        const std::string payloads = take(request.matches[1], std::chrono::seconds(waitSeconds));
        if (payloads.empty()) {
            // Nothing arrived within the wait, or the relay was stopped.
            response.status = 204;
            return;
        }
        response.set_content(payloads, "application/json");
    });
}

} // namespace tamblin::services
