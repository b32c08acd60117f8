#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace tamblin::services {

// The services' records in one SQLite file of the state folder: the
// photo-scene service's scenes with their registered shots, the queue of
// scenes to process, the push payloads not yet taken, and the gallery's
// sessions.
// Every change is one transaction, committed before the service answers,
// so a service killed at any moment keeps every change it confirmed.
// Safe to call from several threads.
class ServiceDatabase {
public:
    enum class State { Created, Processing, Ready, Failed, Cancelled };
    struct Shot {
        std::string objectName; // below IMAGES/ in the object store
        double focal35 = 0; // 35 mm equivalent; 0: estimated by the worker
    };
    struct Scene {
        std::string id;
        std::string name;
        std::string owner; // the client identifier that created it
        std::string deviceToken; // receives the push when processing ends
        State state = State::Created;
        long faceCount = 0;
        std::string failure; // why processing failed
        std::vector<Shot> shots; // in registration order
        std::string signature; // of the request that created it: a replay gets this scene
    };
    struct Push {
        std::int64_t id = 0;
        std::string deviceToken;
        std::string payload;
    };

    // Opens (creating when missing) the database file; none, with the
    // reason, when it cannot be opened or is not ours.
    static std::unique_ptr<ServiceDatabase> open(const std::string& file, std::string* error);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    // Every scene, oldest first.
    std::vector<Scene> scenes(std::string* error = nullptr) const;
    // How many scenes were ever created: the next scene's number is one more.
    std::int64_t sceneCount() const;

    bool addScene(const Scene& scene, std::string* error);
    // Appends the shot unless the scene has it already (a resumed upload).
    bool addShot(const std::string& sceneId, const Shot& shot, std::string* error);
    // Stores the scene's state, failure and face count and, when a push is
    // given, queues it in the same transaction (its id is set), so that a
    // finished scene never lacks its push. A scene turning to processing
    // joins the end of the processing queue; one leaving it leaves the queue.
    bool updateScene(const Scene& scene, Push* push, std::string* error);
    // The processing scenes in the order their processing was asked for.
    std::vector<std::string> queue() const;

    std::vector<Push> pendingPushes() const;
    // The pushes a device has taken.
    void dropPushes(const std::vector<std::int64_t>& ids);

    // Gallery sessions: session -> member ("" for a guest).
    bool addSession(const std::string& session, const std::string& member, std::string* error);
    std::map<std::string, std::string> sessions() const;

    static const char* stateName(State state);
    static std::optional<State> parseState(const std::string& text);

private:
    explicit ServiceDatabase(sqlite3* connection);
    // Runs the statements (no results) in one transaction.
    bool execute(const std::string& sql, std::string* error) const;

    sqlite3* m_connection;
    mutable std::mutex m_mutex;
};

} // namespace tamblin::services
