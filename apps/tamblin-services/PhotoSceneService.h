#pragma once

#include "FairQueue.h"
#include "Faults.h"
#include "Reconstructor.h"
#include "ReplayGuard.h"
#include "SceneResult.h"
#include "ServiceDatabase.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Server;
class Request;
class Response;
} // namespace httplib

namespace tamblin::services {

class ObjectStore;
class PushRelay;

// "ClientValidVersion>=" and the version of this build.
std::string defaultValidVersionRule();

// The photo-scene API under "/API/2.0/": every request must carry a valid
// signature of a known client; scenes are created, shots registered against
// what the object store really holds, processed (over a set time into a
// cube, or reconstructed from the photos), and the result (package and mesh
// archive) stored in the object store. Scenes asked to be processed wait in
// a queue, taken in turn by owner, until one of the `workers` places is free.
// Scenes are kept in the database before a request is answered; a service
// started on the same database takes them up where they were (scenes that
// were processing are queued again in the order they were asked for).
class PhotoSceneService {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;

    struct Options {
        std::map<std::string, std::string> clientSecrets; // client identifier -> signing secret
        std::chrono::milliseconds processingTime{std::chrono::seconds(3)};
        std::string publicStoreHost; // host[:port] of the store's plain-HTTP side
        // By default every client of this release or newer is up to date.
        std::string validVersionRule = defaultValidVersionRule();
        ReconstructSettings reconstruct; // cube: the processing time above applies
        std::string workFolder; // reconstructions' scratch space
    };

    PhotoSceneService(Options options, ServiceDatabase& database, ObjectStore& store, PushRelay& push, Faults& faults);
    ~PhotoSceneService();

    void registerRoutes(httplib::Server& server);
    // Finishes the scenes whose processing time is over; called periodically.
    void tick();

    // The text a signature covers, rebuilt from the command and the
    // arguments in the order received (the signature field excluded).
    static std::string signString(const std::string& command, const Fields& fields);
    // XOR with the client identifier repeated, then base64: how credentials
    // travel to the client.
    static std::string scramble(const std::string& value, const std::string& clientId);

    struct Received {
        std::string command;
        Fields fields;
        std::string signString;
    };
    // The last requests that passed the signature check, for tests.
    std::vector<Received> received() const;
    // Makes the scene report this many faces, for tests of the display limit.
    void setFaceCount(const std::string& sceneId, long faces);
    // What "service/status" says from now on: a message of level "client" or
    // "user", and whether the application must stop.
    void setStatusMessage(const std::string& level, const std::string& message, bool stop);
    // Every scene is forgotten, as by a service started without its scene
    // database (the store keeps its objects). For tests.
    void forgetScenes();
    // How long processing takes for scenes from now on.
    void setProcessingTime(std::chrono::milliseconds time);
    // A scene processed already (the cube result stored), as if a device had
    // sent one photo; answers its identifier. For tests.
    std::string addProcessedScene(const std::string& name);
    // The scenes in the order they got a place (the last 1000), and the most
    // that held one at once. For tests.
    struct QueueRecord {
        std::vector<std::string> started;
        std::size_t mostAtOnce = 0;
    };
    QueueRecord queueRecord() const;

private:
    using SceneState = ServiceDatabase::State;
    // The stored record and what only this process needs.
    struct Scene : ServiceDatabase::Scene {
        std::chrono::steady_clock::time_point processingStarted;
        bool faceCountFixed = false;
    };

    void handle(const httplib::Request& request, httplib::Response& response, const std::string& command, const Fields& fields);
    // Whether the signature is valid; if not, why the request is refused.
    bool checkSignature(const std::string& command, const Fields& fields, std::string* error) const;
    // Whether a validly signed request is no replay: its time stamp within
    // the window, and the credentials not asked for with the same signature
    // before. A replayed creation is answered with the scene it made (see
    // createScene); every other command is read-only or repeats harmlessly,
    // and a client asks again within one second with the same signature.
    bool checkFreshness(const std::string& command, const Fields& fields, std::string* error);
    std::string answer(const std::string& command, const Fields& fields, const std::string& clientId);
    // A new scene's identifier (the lock held).
    std::string nextSceneId(const std::string& name);
    // A replay of a creating request answers the scene it created.
    std::string createScene(const Fields& fields, const std::string& owner);
    std::string addShot(const Fields& fields);
    std::string sceneState(const std::string& id);
    std::string progress(const std::string& id);
    std::string fileInfo(const std::string& fileKey);
    // Takes up the stored scenes; those that were processing start again.
    void load();
    // Stores a change of the scene (the lock held); false with a log line
    // when the database refuses it.
    bool save(const Scene& scene);
    // Queues the scene and starts what the free places allow (the lock held).
    void startProcessing(Scene& scene);
    // Gives free places to the next scenes in turn.
    void admit();
    // The scene gives its place up (it ended or was cancelled).
    void release(const std::string& id);
    void finishCubes();
    void finish(Scene& scene);
    void startReconstruction(Scene& scene);
    void finishReconstructions();
    void store(Scene& scene, const MeshFiles& mesh, const std::map<std::string, std::string>& centres);
    void fail(Scene& scene, const std::string& reason);
    // The state change and its push in one transaction; the push is sent
    // once stored.
    void end(Scene& scene, SceneState state, const std::string& failure, const std::string& pushStatus);

    Options m_options;
    ServiceDatabase& m_database;
    ObjectStore& m_store;
    PushRelay& m_push;
    Faults& m_faults;
    mutable std::mutex m_mutex;
    std::map<std::string, Scene> m_scenes;
    std::map<std::string, std::string> m_createdBy; // creating request's signature -> scene
    // Signed with whole seconds: 15 minutes either way, as the store allows.
    ReplayGuard m_replays{std::chrono::minutes(15)};
    std::vector<Received> m_received;
    int m_nextScene = 1;
    std::string m_statusMessage;
    FairQueue m_waiting; // processing scenes without a place
    std::set<std::string> m_working; // processing scenes with a place
    QueueRecord m_queueRecord;
    std::unique_ptr<Reconstructor> m_reconstructor; // a worker process or cluster job per scene
};

} // namespace tamblin::services
