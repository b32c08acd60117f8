/*
 * Keeps analytics in a JSON-lines cache file, one line per entry with a UTC time, a session
 * number, a kind and a name, plus info or error fields. startSession turns logging on and raises
 * the session counter under the mutex. Events and errors are dropped until a session has started
 * and the enabled default is true, but logLastEvent always writes. append opens the file for each
 * line and trims it when it grows past the limit; upload hands the whole cache to the installed
 * uploader and empties the file only when the uploader accepts it.
 */
#include "platform/FlurryManager.h"

#include "platform/AtomicFile.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamblin::platform {

namespace {

std::string utcNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    // ISO 8601 UTC to the second; 32 bytes are enough for the 20 characters.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

nlohmann::json line(std::int64_t session, const char* kind, const std::string& name)
{
    return {{"time", utcNow()}, {"session", session}, {"kind", kind}, {"name", name}};
}

// An empty map still gives {}, so every event line has an info object.
nlohmann::json infoObject(const FlurryManager::EventInfo& info)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : info) {
        object[key] = value;
    }
    return object;
}

// Cuts a cache that grew past the limit down to its newest half, at a line
// boundary, so the file stays small on a machine that never uploads.
void trimCache(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0 || static_cast<std::size_t>(status.st_size) <= FlurryManager::kCacheLimit) {
        return;
    }
    const std::optional<std::string> content = readFileContents(path);
    if (!content) {
        return;
    }
    // Keeps the newest half of the limit, starting after the first line break at or beyond the
    // cut. If the limit were 1000 and the file 1300 bytes, the search would start at byte 800.
    std::size_t cut = content->size() - FlurryManager::kCacheLimit / 2;
    cut = content->find('\n', cut);
    // If there is no line break after the cut, the file is emptied.
    const std::string kept = cut == std::string::npos ? std::string() : content->substr(cut + 1);
    atomic_file::write(path, kept, 0600);
}

} // namespace

FlurryManager::FlurryManager(UserDefaults& defaults, std::string cacheFile)
    : m_defaults(defaults), m_cacheFile(std::move(cacheFile))
{
}

FlurryManager& FlurryManager::shared()
{
    // The instance is heap-allocated and never deleted, so it stays alive until the process exits.
    static FlurryManager* manager = new FlurryManager(UserDefaults::standard(), paths::join(paths::home(), "analytics.jsonl"));
    return *manager;
}

void FlurryManager::startSession()
{
    // The enabled flag persists in the defaults, but the session counter lives only in memory, so
    // each process must call startSession before any events are kept.
    m_defaults.setBool(kIsFlurryEnabled, true);
    std::int64_t session = 0;
    {
        std::lock_guard lock(m_mutex);
        session = ++m_session;
    }
    // append locks the same mutex, so this line is written only after the scoped lock above has
    // been released.
    append(line(session, "session", "start").dump());
}

std::int64_t FlurryManager::currentSession() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

bool FlurryManager::sessionActive() const { return currentSession() > 0; }

bool FlurryManager::isEnabled() const { return sessionActive() && m_defaults.boolean(kIsFlurryEnabled).value_or(false); }

void FlurryManager::logEvent(const std::string& name, const EventInfo& info)
{
    if (!isEnabled()) {
        return;
    }
    nlohmann::json entry = line(currentSession(), "event", name);
    entry["info"] = infoObject(info);
    append(entry.dump());
}

// There is no isEnabled check here, so this line is written even when no session has started.
void FlurryManager::logLastEvent(const std::string& name, const EventInfo& info)
{
    nlohmann::json entry = line(currentSession(), "lastEvent", name);
    entry["info"] = infoObject(info);
    append(entry.dump());
}

void FlurryManager::logError(const std::string& name, const std::string& message, const std::string& exception)
{
    if (!isEnabled()) {
        return;
    }
    nlohmann::json entry = line(currentSession(), "error", name);
    entry["message"] = message;
    entry["exception"] = exception;
    append(entry.dump());
}

void FlurryManager::append(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    paths::ensureFolder(m_cacheFile.substr(0, m_cacheFile.find_last_of('/')));
    // O_APPEND puts every write at the current end of the file, and 0600 limits access to the
    // owner.
    const int descriptor = ::open(m_cacheFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        log::warning("analytics: cannot write the event cache " + m_cacheFile);
        return;
    }
    // One write per line: concurrent writers never interleave inside a line.
    const std::string withEnd = text + "\n";
    const bool written = ::write(descriptor, withEnd.data(), withEnd.size()) == static_cast<ssize_t>(withEnd.size());
    ::close(descriptor);
    if (!written) {
        log::warning("analytics: event cache write failed");
        return;
    }
    // Trimming runs while the lock is still held, so it cannot overlap another append from this
    // process.
    trimCache(m_cacheFile);
}

void FlurryManager::setUploader(Uploader uploader)
{
    std::lock_guard lock(m_mutex);
    m_uploader = std::move(uploader);
}

bool FlurryManager::upload()
{
    // The lock is held through the upload, so no line can be appended between reading the cache
    // and clearing it.
    std::lock_guard lock(m_mutex);
    if (!m_uploader) {
        return false;
    }
    const std::string content = readFileContents(m_cacheFile).value_or("");
    // An empty or unreadable cache is not sent, and a refused upload keeps the lines for the next
    // attempt.
    if (content.empty() || !m_uploader(content)) {
        return false;
    }
    return atomic_file::write(m_cacheFile, "", 0600);
}

} // namespace tamblin::platform
