#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tamblin::cloud {

// The handle of one upload worker: cancellation is cooperative, the worker
// tests the flag before each photo and after each upload.
struct UploadThread {
    std::stop_source stop;
    std::atomic<bool> executing{true};

    bool isCancelled() const { return stop.stop_requested(); }
    void cancel() { stop.request_stop(); }
};

// One running upload worker in the registry.
class ProjectThreadObject {
public:
    const std::string& projectID() const { return m_psProjectID; }
    const std::shared_ptr<UploadThread>& thread() const { return m_ptUploadThread; }
    void setProjectID(std::string id) { m_psProjectID = std::move(id); }
    void setThread(std::shared_ptr<UploadThread> thread) { m_ptUploadThread = std::move(thread); }
    void setDate(std::chrono::system_clock::time_point date) { m_pdDate = date; }

private:
    std::string m_psProjectID;
    std::shared_ptr<UploadThread> m_ptUploadThread;
    std::optional<std::chrono::system_clock::time_point> m_pdDate;
};

} // namespace tamblin::cloud
