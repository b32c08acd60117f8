#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tamblin::platform {

class UserDefaults;

// Usage analytics: named events with optional details, grouped in sessions,
// kept as JSON lines in a cache file in the data folder. Every screen logs
// through it, so it lives this low. Nothing leaves the machine unless an
// uploader is set (the application sets one only when the analytics upload
// address is configured).
//
// Events are kept only while a session runs and the user's switch
// "IsFlurryEnabled" is on; last-events (the notice that analytics was turned
// off or on) are kept regardless. Safe to use from any thread.
//
// Cache line: {"time": ISO-8601 UTC, "session": n (0 before any session),
// "kind": "session"|"event"|"lastEvent"|"error", "name": text,
// "info": {text: text} (events), "message"/"exception": text (errors)}.
class FlurryManager {
public:
    using EventInfo = std::map<std::string, std::string>;
    // Receives the cached lines; answers whether they were delivered (they
    // are then removed from the cache).
    using Uploader = std::function<bool(const std::string& jsonLines)>;

    // The cache keeps at most this many bytes; older lines go first.
    static constexpr std::size_t kCacheLimit = 1 << 20;

    FlurryManager(UserDefaults& defaults, std::string cacheFile);

    // The process's facade over the standard defaults, caching in the home
    // folder's "analytics.jsonl".
    static FlurryManager& shared();

    void startSession();
    void logEvent(const std::string& name, const EventInfo& info = {});
    void logLastEvent(const std::string& name, const EventInfo& info = {});
    void logError(const std::string& name, const std::string& message, const std::string& exception);

    bool sessionActive() const;
    // A session runs and the user's switch is on.
    bool isEnabled() const;
    const std::string& cacheFile() const { return m_cacheFile; }

    void setUploader(Uploader uploader);
    // Hands the cache to the uploader; answers whether it was delivered.
    bool upload();

private:
    std::int64_t currentSession() const;
    void append(const std::string& line);

    UserDefaults& m_defaults;
    std::string m_cacheFile;
    mutable std::mutex m_mutex;
    std::int64_t m_session = 0;
    Uploader m_uploader;
};

// The defaults key of the user's analytics switch.
inline constexpr const char* kIsFlurryEnabled = "IsFlurryEnabled";

} // namespace tamblin::platform
