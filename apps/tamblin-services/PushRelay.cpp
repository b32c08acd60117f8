#include "PushRelay.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace tamblin::services {

void PushRelay::send(const std::string& deviceToken, const std::string& projectID, const std::string& status)
{
    const nlohmann::json payload = {{"projectID", projectID}, {"status", status}};
    {
        std::lock_guard lock(m_mutex);
        m_pending[deviceToken].push_back(payload.dump());
    }
    m_arrived.notify_all();
}

std::string PushRelay::take(const std::string& deviceToken, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    m_arrived.wait_for(lock, wait, [&] { return m_stopped || !m_pending[deviceToken].empty(); });
    std::deque<std::string>& queue = m_pending[deviceToken];
    if (queue.empty()) {
        return {};
    }
    std::string array = "[";
    for (const std::string& payload : queue) {
        array += (array.size() > 1 ? "," : "") + payload;
    }
    queue.clear();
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
            waitSeconds = std::clamp(std::strtol(request.get_param_value("wait").c_str(), nullptr, 10), 0L, 60L);
        }
        const std::string payloads = take(request.matches[1], std::chrono::seconds(waitSeconds));
        if (payloads.empty()) {
            response.status = 204;
            return;
        }
        response.set_content(payloads, "application/json");
    });
}

} // namespace tamblin::services
