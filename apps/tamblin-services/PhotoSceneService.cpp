/*
 * Serves the photo-scene API under /API/2.0/. Each request becomes an ordered list of fields,
 * taken from a GET query or from multipart POST parts. It then passes through the fault settings,
 * the client's HMAC-SHA1 signature and a time-stamp check, is logged, and is dispatched by
 * command. Scenes live in m_scenes and are mirrored to the database. Processing runs through the
 * fair queue m_waiting and the working set m_working, which is limited to the configured number of
 * workers. A scene is ended either by the Reconstructor or by a cube result once processingTime
 * has passed, and tick() collects both. store and end then write the result to the object store,
 * save the final state and send a push. m_mutex guards the scenes, the queues and the log, and
 * startProcessing, admit, release, finish and store all expect the caller to hold it.
 */
#include "PhotoSceneService.h"

#include "ObjectStore.h"
#include "OversizedAnswer.h"
#include "PushRelay.h"
#include "SceneResult.h"
#include "cloud/ObjectStoreUpload.h"
#include "platform/Digest.h"
#include "platform/Failure.h"
#include "platform/Log.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace tamblin::services {

namespace digest = platform::digest;

namespace {

// Stripped from the target, so that "/API/2.0/photoscene/PS1/progress?x=1" yields the command
// "photoscene/PS1/progress".
constexpr const char* kApiPrefix = "/API/2.0/";

// The first field with that name wins. A missing field and an empty one both give "", and callers
// treat them alike.
std::string field(const PhotoSceneService::Fields& fields, const std::string& name)
{
    for (const auto& [key, value] : fields) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

std::string tagged(const std::string& name, const std::string& value) { return "<" + name + ">" + value + "</" + name + ">"; }

// "<hash>-<length>-<pixels>" is stored as
// IMAGES/<hash cut in groups of four>-<length>-<pixels>.
std::string imageObjectName(const std::string& fileKey)
{
    // Only the part before the first dash is cut; the dash and everything after it are kept as
    // they are, and a key with no dash is cut whole.
    const std::size_t dash = fileKey.find('-');
    const std::string cut = cloud::photo_keys::CutWithSlash(fileKey.substr(0, dash), 4).substr(1);
    return cut + (dash == std::string::npos ? "" : fileKey.substr(dash));
}

std::string response(const std::string& content) { return "<?xml version=\"1.0\"?>\n<Response>" + content + "</Response>\n"; }

// What "user" answers for a device: the owner of the scenes it creates.
std::string userOfDevice(const std::string& deviceId) { return digest::hex(digest::md5("user:" + deviceId)).substr(0, 16); }

// The raw query of a GET as name/value pairs, values as sent.
PhotoSceneService::Fields queryFields(const std::string& target)
{
    PhotoSceneService::Fields fields;
    const std::size_t question = target.find('?');
    if (question == std::string::npos) {
        return fields;
    }
    std::size_t start = question + 1;
    // Using "<=" means an empty query or a trailing '&' still yields one empty pair. For example,
    // "?a=1&b" gives ("a","1") and ("b",""). Values stay URL-encoded, because signString must
    // rebuild exactly what the client signed.
    while (start <= target.size()) {
        std::size_t end = target.find('&', start);
        if (end == std::string::npos) {
            end = target.size();
        }
        const std::string pair = target.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        fields.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        start = end + 1;
    }
    return fields;
}

} // namespace

// The version is fixed at build time by TAMBLIN_VERSION.
std::string defaultValidVersionRule() { return std::string("ClientValidVersion>=") + TAMBLIN_VERSION; }

PhotoSceneService::PhotoSceneService(Options options, ServiceDatabase& database, ObjectStore& store, PushRelay& push,
                                     Faults& faults)
    : m_options(std::move(options)), m_database(database), m_store(store), m_push(push), m_faults(faults)
{
    // Only these settings use a Reconstructor. Otherwise no worker runs, and finishCubes ends each
    // scene with a cube once processingTime has passed.
    if (m_options.reconstruct.method == ReconstructMethod::Colmap || m_options.reconstruct.scheduler == Scheduler::Slurm) {
        m_reconstructor = std::make_unique<Reconstructor>(m_options.reconstruct, m_options.workFolder);
    }
    load();
}

void PhotoSceneService::load()
{
    std::lock_guard lock(m_mutex);
    std::string error;
    // A read error is logged, and loading goes on with whatever scenes came back.
    std::vector<ServiceDatabase::Scene> stored = m_database.scenes(&error);
    if (!error.empty()) {
        platform::log::warning(error);
    }
    // Numbering resumes after the stored count: with 12 scenes stored, the next id starts "PS13".
    // Ids also carry a hash of the name.
    m_nextScene = static_cast<int>(m_database.sceneCount()) + 1;
    for (ServiceDatabase::Scene& record : stored) {
        const std::string id = record.id;
        if (!record.signature.empty()) {
            // Lets a create request sent again after a restart find its scene instead of making a
            // second one.
            m_createdBy[record.signature] = id;
        }
        // Assigns only the database part of the in-memory scene; fields kept only in memory, such
        // as processingStarted, keep their defaults until admit sets them.
        static_cast<ServiceDatabase::Scene&>(m_scenes[id]) = std::move(record);
    }
    // The photos are in the store; whatever the last run left in a work
    // folder is not trusted.
    int resumed = 0;
    // Only scenes still Processing rejoin the queue, in the database's order, and their processing
    // starts over.
    for (const std::string& id : m_database.queue()) {
        if (const auto scene = m_scenes.find(id); scene != m_scenes.end() && scene->second.state == SceneState::Processing) {
            startProcessing(scene->second);
            ++resumed;
        }
    }
    if (!m_scenes.empty()) {
        platform::log::info("photo-scene service: " + std::to_string(m_scenes.size()) + " stored scenes, "
                            + std::to_string(resumed) + " processing again");
    }
}

// Logs and reports failure; the callers then restore the state they had changed in memory.
bool PhotoSceneService::save(const Scene& scene)
{
    std::string error;
    if (!m_database.updateScene(scene, nullptr, &error)) {
        platform::log::warning("scene " + scene.id + ": " + error);
        return false;
    }
    return true;
}

void PhotoSceneService::startProcessing(Scene& scene)
{
    // The owner goes in with the scene so the queue can share places between owners.
    m_waiting.push(scene.id, scene.owner);
    admit();
}

void PhotoSceneService::admit()
{
    // At least one place, even when workers is zero or negative. With workers = 2 and two scenes
    // working, nothing more is admitted until release frees a place.
    while (m_working.size() < static_cast<std::size_t>(std::max(1, m_options.reconstruct.workers))) {
        const auto next = m_waiting.pop();
        if (!next) {
            return;
        }
        Scene& scene = m_scenes.at(next->sceneId);
        m_working.insert(scene.id);
        m_queueRecord.started.push_back(scene.id);
        // The start order is kept for the most recent 1000 scenes only; the oldest is dropped
        // first.
        if (m_queueRecord.started.size() > 1000) {
            m_queueRecord.started.erase(m_queueRecord.started.begin());
        }
        m_queueRecord.mostAtOnce = std::max(m_queueRecord.mostAtOnce, m_working.size());
        // The start time that progress and finishCubes measure from.
        scene.processingStarted = std::chrono::steady_clock::now();
        if (m_reconstructor) {
            startReconstruction(scene);
        }
    }
}

void PhotoSceneService::release(const std::string& id)
{
    // Frees the place and fills it at once from the queue; the caller holds m_mutex.
    m_working.erase(id);
    admit();
}

PhotoSceneService::QueueRecord PhotoSceneService::queueRecord() const
{
    std::lock_guard lock(m_mutex);
    return m_queueRecord;
}

PhotoSceneService::~PhotoSceneService() = default;

// Builds "/command?name=value&..." in the order the fields came, leaving out "signature". For
// command "user" with clientID=c, deviceID=d and signature=s this gives
// "/user?clientID=c&deviceID=d".
std::string PhotoSceneService::signString(const std::string& command, const Fields& fields)
{
    std::string text = "/" + command;
    bool first = true;
    for (const auto& [name, value] : fields) {
        if (name == "signature") {
            continue;
        }
        text += (first ? "?" : "&") + name + "=" + value;
        first = false;
    }
    return text;
}

// Each byte is combined by XOR with the byte of clientId at the same position, wrapping round: a
// 5-byte value with a 2-byte id uses id bytes 0,1,0,1,0. The result is then base64-encoded.
// Applying the same XOR with the same id gives the value back.
std::string PhotoSceneService::scramble(const std::string& value, const std::string& clientId)
{
    std::string bytes(value.size(), '\0');
    for (std::size_t i = 0; i < value.size(); ++i) {
        bytes[i] = static_cast<char>(value[i] ^ clientId[i % clientId.size()]);
    }
    return digest::base64Encode(bytes);
}

bool PhotoSceneService::checkSignature(const std::string& command, const Fields& fields, std::string* error) const
{
    const std::string clientId = field(fields, "clientID");
    const auto secret = m_options.clientSecrets.find(clientId);
    if (secret == m_options.clientSecrets.end()) {
        return platform::fail(error, "unknown client");
    }
    // Passing false keeps '+' as '+' rather than a space, since '+' is a base64 character of the
    // signature.
    const std::string sent = httplib::detail::decode_url(field(fields, "signature"), false);
    if (sent == "NO_SIGNATURE" || sent.empty()) {
        return platform::fail(error, "unsigned request");
    }
    // The expected signature is the base64 of HMAC-SHA1, keyed with the client's secret, over
    // signString; it must match the decoded one exactly.
    const std::string expected = digest::base64Encode(digest::hmacSha1(secret->second, signString(command, fields)));
    if (sent != expected) {
        return platform::fail(error, "bad signature");
    }
    return true;
}

bool PhotoSceneService::checkFreshness(const std::string&, const Fields& fields, std::string* error)
{
    const std::string stamp = field(fields, "timestamp");
    // At most 12 digits, so std::stoll below cannot overflow. The stamp is read as seconds since
    // the epoch.
    if (stamp.empty() || stamp.size() > 12 || stamp.find_first_not_of("0123456789") != std::string::npos) {
        return platform::fail(error, "no time stamp");
    }
    const auto signedAt = ReplayGuard::Clock::from_time_t(static_cast<std::time_t>(std::stoll(stamp)));
    const auto now = ReplayGuard::Clock::now();
    if (!m_replays.fresh(signedAt, now, error)) {
        return false;
    }
    // A repeated credentials request is not refused: the signature covers
    // only the command, the client and the second, so two processes of one
    // client starting within the same second send the same one.
    return true;
}

std::vector<PhotoSceneService::Received> PhotoSceneService::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void PhotoSceneService::setFaceCount(const std::string& sceneId, long faces)
{
    std::lock_guard lock(m_mutex);
    auto scene = m_scenes.find(sceneId);
    if (scene != m_scenes.end()) {
        scene->second.faceCount = faces;
        // Marked fixed so that store keeps this count instead of the one from the result. An
        // unknown id is ignored.
        scene->second.faceCountFixed = true;
        save(scene->second);
    }
}

void PhotoSceneService::setStatusMessage(const std::string& level, const std::string& message, bool stop)
{
    std::lock_guard lock(m_mutex);
    // Replaces the empty client and user answer of "service/status" until set again.
    m_statusMessage = tagged("level", level) + tagged("message", message) + tagged("stop", stop ? "true" : "false");
}

void PhotoSceneService::setProcessingTime(std::chrono::milliseconds time)
{
    std::lock_guard lock(m_mutex);
    m_options.processingTime = time;
}

void PhotoSceneService::registerRoutes(httplib::Server& server)
{
    const std::string pattern = std::string(kApiPrefix) + "(.+)";
    server.Get(pattern, [this](const httplib::Request& request, httplib::Response& reply) {
        const std::string target = request.target.substr(std::string(kApiPrefix).size());
        // GET fields come from the raw query, and the command is the path without it.
        handle(request, reply, target.substr(0, target.find('?')), queryFields(target));
    });
    server.Post(pattern, [this](const httplib::Request& request, httplib::Response& reply, const httplib::ContentReader& reader) {
        Fields fields;
        if (request.is_multipart_form_data()) {
            // Each multipart part becomes one field, in order, and its data is appended to the
            // most recent part.
            reader(
                [&fields](const httplib::MultipartFormData& part) {
                    fields.emplace_back(part.name, std::string());
                    return true;
                },
                [&fields](const char* data, size_t length) {
                    if (!fields.empty()) {
                        fields.back().second.append(data, length);
                    }
                    return true;
                });
        } else {
            // Any other POST body is read and discarded; such a request, like its query, yields no
            // fields.
            reader([](const char*, size_t) { return true; });
        }
        const std::string target = request.target.substr(std::string(kApiPrefix).size());
        handle(request, reply, target.substr(0, target.find('?')), fields);
    });
}

void PhotoSceneService::handle(const httplib::Request&, httplib::Response& reply, const std::string& command,
                               const Fields& fields)
{
    // Faults come before the signature check, so they answer even requests that are not signed.
    if (const int delay = m_faults.slowMilliseconds.load(); delay > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    if (const int status = m_faults.httpErrorStatus.load(); status != 0) {
        reply.status = status;
        return;
    }
    if (const int status = m_faults.commandFault(command); status != 0) {
        reply.status = status;
        return;
    }
    if (std::string refusal; !checkSignature(command, fields, &refusal) || !checkFreshness(command, fields, &refusal)) {
        reply.status = 403;
        reply.set_content(response(tagged("error", refusal)), "text/xml");
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Only requests that pass both checks are logged, and the log keeps the last 200.
        m_received.push_back(Received{command, fields, signString(command, fields)});
        if (m_received.size() > 200) {
            m_received.erase(m_received.begin());
        }
    }
    // These faults act after logging, so tests can still see which request drew them.
    if (const std::int64_t size = m_faults.oversizedAnswerBytes.load(); size > 0) {
        answerOversized(reply, size, "text/xml");
        return;
    }
    if (m_faults.malformedAnswers.load()) {
        reply.set_content("<Response><unterminated", "text/xml");
        return;
    }
    // The client id also serves as the scene owner when no deviceID is sent.
    reply.set_content(answer(command, fields, field(fields, "clientID")), "text/xml");
}

std::string PhotoSceneService::answer(const std::string& command, const Fields& fields, const std::string& clientId)
{
    if (command == "service/credentials") {
        const SigV4Keys& keys = m_store.keys();
        // The store's bucket and keys are sent XOR-ed with the client's own id, which the client
        // undoes with that same id.
        return response(tagged("bucket", m_store.bucket()) + tagged("keyID", scramble(keys.keyId, clientId))
                        + tagged("secret", scramble(keys.secret, clientId)));
    }
    if (command == "photoscene") {
        return createScene(fields, clientId);
    }
    if (command == "file") {
        return addShot(fields);
    }
    if (command == "user") {
        return response(tagged("userID", userOfDevice(field(fields, "deviceID"))));
    }
    if (command == "service/status") {
        std::lock_guard lock(m_mutex);
        return response(m_statusMessage.empty() ? tagged("client", "") + tagged("user", "") : m_statusMessage);
    }
    if (command == "service/appinfo") {
        return response(tagged("appinfo", m_options.validVersionRule + "\n"));
    }
    // The exact commands "file" and "photoscene" are matched before these prefixes, so the order
    // of the tests matters.
    if (command.rfind("file/", 0) == 0) {
        return fileInfo(command.substr(5));
    }
    if (command.rfind("sendmynooknotifier/", 0) == 0) {
        return response(tagged("msg", "ok"));
    }
    if (command.rfind("photoscene/", 0) == 0) {
        // "photoscene/PS3ab/progress" gives the id "PS3ab" and the action "progress";
        // "photoscene/PS3ab" gives an empty action.
        const std::string rest = command.substr(11);
        const std::size_t slash = rest.find('/');
        const std::string id = rest.substr(0, slash);
        const std::string action = slash == std::string::npos ? "" : rest.substr(slash + 1);
        // Held for every action below, since startProcessing, release and save expect m_mutex to
        // be held.
        std::lock_guard lock(m_mutex);
        auto scene = m_scenes.find(id);
        if (scene == m_scenes.end()) {
            return response(tagged("error", "no such photoscene"));
        }
        if (action.empty() && !field(fields, "photosceneid").empty()) { // the processing request (POST)
            // Only a Created scene starts. Asking again for a scene already processing or ended
            // just answers "processing".
            if (scene->second.state == SceneState::Created) {
                scene->second.state = SceneState::Processing;
                // Saved before queuing, so that a stored Processing state is what load resumes; if
                // the save fails, the scene reverts to Created.
                if (!save(scene->second)) {
                    scene->second.state = SceneState::Created;
                    return response(tagged("error", "the scene could not be stored"));
                }
                startProcessing(scene->second);
            }
            return response(tagged("msg", "processing"));
        }
        if (action == "cancel") {
            const SceneState before = scene->second.state;
            // Any state, Ready included, becomes Cancelled.
            scene->second.state = SceneState::Cancelled;
            if (!save(scene->second)) {
                scene->second.state = before;
                return response(tagged("error", "the scene could not be stored"));
            }
            // A scene still waiting is simply taken off the queue. One that is working holds a
            // place, which is freed now without a Reconstructor, or by finishReconstructions once
            // the worker's result arrives.
            if (before == SceneState::Processing && !m_waiting.remove(id)) {
                if (m_reconstructor) {
                    m_reconstructor->cancel(id); // its place is free once the worker has ended
                } else {
                    release(id);
                }
            }
            return response(tagged("msg", "cancelled"));
        }
        if (action == "progress") {
            return progress(id);
        }
        if (action == "properties") {
            return response(tagged("nbfaces", std::to_string(scene->second.faceCount)));
        }
        // Any other action, and a bare id without "photosceneid", answers the scene's state.
        return sceneState(id);
    }
    return response(tagged("error", "unknown command"));
}

std::string PhotoSceneService::createScene(const Fields& fields, const std::string& owner)
{
    std::lock_guard lock(m_mutex);
    const std::string signature = field(fields, "signature");
    // A create sent again with the same signature returns the scene it made. The scene must still
    // exist, so after forgetScenes the same request makes a new one.
    if (const auto made = m_createdBy.find(signature); made != m_createdBy.end() && m_scenes.count(made->second) != 0) {
        return response("<Photoscene>" + tagged("photosceneid", made->second) + "</Photoscene>");
    }
    Scene scene;
    scene.id = nextSceneId(field(fields, "scenename"));
    scene.signature = signature;
    scene.name = field(fields, "scenename");
    // The queue shares processing between people, not client programs:
    // every device of one release signs as the same client.
    const std::string deviceId = field(fields, "deviceID");
    // Owners are per device, hashed as "user" answers, and the client id is used only when there
    // is no device.
    scene.owner = deviceId.empty() ? owner : userOfDevice(deviceId);
    const std::string callback = field(fields, "callback");
    const std::string prefix = "apple://";
    scene.deviceToken = callback.rfind(prefix, 0) == 0 ? callback.substr(prefix.size()) : std::string();
    // The scene is stored in the database first, and kept in memory only once that succeeds.
    if (std::string error; !m_database.addScene(scene, &error)) {
        platform::log::warning("new scene: " + error);
        return response(tagged("error", "the scene could not be stored"));
    }
    const std::string id = scene.id;
    m_createdBy[signature] = id;
    m_scenes.emplace(id, std::move(scene));
    return response("<Photoscene>" + tagged("photosceneid", id) + "</Photoscene>");
}

std::string PhotoSceneService::addShot(const Fields& fields)
{
    const std::string sceneId = field(fields, "photosceneid");
    const std::string file = field(fields, "file[0]");
    const std::string prefix = "local://";
    // Only photos already uploaded to the store are accepted; this request just registers one by
    // its key.
    if (file.rfind(prefix, 0) != 0) {
        return response(tagged("msg", "unsupported file location"));
    }
    const std::string name = file.substr(prefix.size());
    const std::string objectName = imageObjectName(name);
    // Looked up before taking the lock, since the store has its own mutex.
    const auto size = m_store.size("IMAGES/" + objectName);
    if (!size) {
        return response(tagged("msg", "file not found"));
    }
    std::lock_guard lock(m_mutex);
    auto scene = m_scenes.find(sceneId);
    if (scene == m_scenes.end()) {
        return response(tagged("msg", "no such photoscene"));
    }
    // A resumed upload registers its photos again: one shot per photo.
    auto& shots = scene->second.shots;
    if (std::none_of(shots.begin(), shots.end(),
                     [&](const ServiceDatabase::Shot& shot) { return shot.objectName == objectName; })) {
        // atof gives 0 for text that is not a number. Zero, negative, infinite and NaN values are
        // all stored as 0.0, which marks the focal length as to be estimated.
        const double focal = std::atof(field(fields, "focal[0]").c_str());
        // A shot sent without a usable focal length has it estimated.
        const ServiceDatabase::Shot shot{objectName, std::isfinite(focal) && focal > 0 ? focal : 0.0};
        if (std::string error; !m_database.addShot(sceneId, shot, &error)) {
            platform::log::warning("scene " + sceneId + ": " + error);
            return response(tagged("msg", "the shot could not be stored"));
        }
        shots.push_back(shot);
    }
    // The answer is the same whether the shot was just added or was already there.
    return response("<Files><file>" + tagged("fileid", name) + tagged("msg", "already on server")
                    + tagged("filesize", std::to_string(*size)) + "</file></Files>");
}

std::string PhotoSceneService::fileInfo(const std::string& fileKey)
{
    const std::string objectName = imageObjectName(fileKey);
    const auto size = m_store.size("IMAGES/" + objectName);
    if (!size) {
        // A photo not in the store answers an empty inner Response.
        return response(tagged("Response", ""));
    }
    return response(tagged("Response", "<file>" + tagged("filesize", std::to_string(*size)) + "</file>"));
}

std::string PhotoSceneService::sceneState(const std::string& id)
{
    const Scene& scene = m_scenes.at(id);
    switch (scene.state) {
    case SceneState::Ready: {
        const std::string package = "RESULTS/" + id + "/scene.3dp";
        const auto size = m_store.size(package);
        // The link points at the package through publicStoreHost; a missing package leaves
        // filesize empty.
        return response("<Photoscene>"
                        + tagged("scenelink", "http://" + m_options.publicStoreHost + "/" + m_store.bucket() + "/" + package)
                        + tagged("filesize", size ? std::to_string(*size) : std::string()) + tagged("progressmsg", "DONE")
                        + tagged("progress", "100") + "</Photoscene>");
    }
    case SceneState::Failed:
    case SceneState::Cancelled:
        // Failed and Cancelled scenes look the same to the client.
        return response("<Photoscene>" + tagged("scenelink", "") + tagged("progressmsg", "ERROR") + "</Photoscene>");
    case SceneState::Processing:
        return response("<Photoscene>" + tagged("scenelink", "") + tagged("code", "22") + tagged("progressmsg", "PROCESSING")
                        + "</Photoscene>");
    case SceneState::Created:
        break;
    }
    return response("<Photoscene>" + tagged("scenelink", "") + tagged("code", "21") + tagged("progressmsg", "CREATED")
                    + "</Photoscene>");
}

std::string PhotoSceneService::progress(const std::string& id)
{
    const Scene& scene = m_scenes.at(id);
    long percent = 0;
    // Progress 0 is what the client shows as waiting; a scene at work says
    // at least 1. A cluster's queue gives no position.
    const std::string waiting = tagged("progress", "0") + tagged("progressmsg", "In queue");
    // A position other than 0 means the scene is still waiting in the fair queue, so it reports 0
    // together with its place in line.
    if (const std::size_t position = m_waiting.position(id); scene.state == SceneState::Processing && position != 0) {
        return response(waiting + tagged("position", std::to_string(position)));
    }
    if (scene.state == SceneState::Ready) {
        percent = 100;
    } else if (scene.state == SceneState::Processing && m_reconstructor) {
        percent = m_reconstructor->progress(id);
        // A Slurm job that has not started yet looks like waiting, but with no position.
        if (percent == 0 && m_options.reconstruct.scheduler == Scheduler::Slurm) {
            return response(waiting);
        }
        percent = std::max(1L, percent);
    } else if (scene.state == SceneState::Processing) {
        const auto elapsed = std::chrono::steady_clock::now() - scene.processingStarted;
        // For example, with a processingTime of 10 s and 2.5 s elapsed this gives 25. After 12 s
        // it gives 99, which holds until tick ends the scene. Created, Failed and Cancelled scenes
        // report 0.
        const double fraction = std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(m_options.processingTime);
        percent = std::clamp(static_cast<long>(fraction * 100), 1L, 99L);
    }
    return response(tagged("progress", std::to_string(percent)));
}

void PhotoSceneService::forgetScenes()
{
    std::lock_guard lock(m_mutex);
    // Only working scenes have workers to stop. The database keeps every scene, so a restart's
    // load brings them back.
    for (const std::string& id : m_working) {
        if (m_reconstructor) {
            m_reconstructor->cancel(id);
        }
    }
    m_working.clear();
    m_waiting = FairQueue();
    m_scenes.clear();
}

void PhotoSceneService::tick()
{
    // Called repeatedly from outside, and does all its work under one lock.
    std::lock_guard lock(m_mutex);
    if (m_reconstructor) {
        finishReconstructions();
    } else {
        finishCubes();
    }
}

void PhotoSceneService::finishCubes()
{
    // A place freed is taken at once; with no processing time the scenes
    // taking it are done in this same call.
    for (bool ended = true; ended;) {
        ended = false;
        const auto now = std::chrono::steady_clock::now();
        // Walks a copy, because release changes m_working while the loop runs.
        for (const std::string& id : std::set<std::string>(m_working)) {
            Scene& scene = m_scenes.at(id);
            if (now - scene.processingStarted < m_options.processingTime) {
                continue;
            }
            finish(scene);
            // If end could not save, the scene stays Processing and keeps its place until a later
            // tick.
            if (scene.state != SceneState::Processing) { // else stored at a later call
                release(id);
                // Each release admits the next scene with processingStarted set to now. With a
                // processingTime of 0 that scene is already due, so the outer loop goes round
                // again.
                ended = true;
            }
        }
    }
}

std::string PhotoSceneService::nextSceneId(const std::string& name)
{
    // With the counter at 7, this gives "PS7" followed by the first 8 hex digits of the SHA-1 of
    // the name.
    return "PS" + std::to_string(m_nextScene++) + digest::hex(digest::sha1(name)).substr(0, 8);
}

std::string PhotoSceneService::addProcessedScene(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    Scene processed;
    processed.id = nextSceneId(name);
    processed.name = name;
    // One shot, so that finish stores a cube rather than failing.
    processed.shots = {{"shot_0.jpg", 35.0}};
    processed.state = SceneState::Processing;
    // A database failure is only logged, and the scene is still kept and finished in memory. It
    // never enters the queue.
    if (std::string error; !m_database.addScene(processed, &error)) {
        platform::log::warning("new scene: " + error);
    }
    Scene& scene = m_scenes[processed.id] = std::move(processed);
    finish(scene);
    return scene.id;
}

void PhotoSceneService::finish(Scene& scene)
{
    // A scene with no shots fails instead of producing a result.
    if (scene.shots.empty()) {
        fail(scene, "no photos");
        return;
    }
    store(scene, cubeMeshFiles(), {});
}

void PhotoSceneService::startReconstruction(Scene& scene)
{
    std::vector<Reconstructor::Shot> shots;
    for (const ServiceDatabase::Shot& shot : scene.shots) {
        // Shots whose files are no longer in the store are left out of the submission.
        const auto file = m_store.filePath("IMAGES/" + shot.objectName);
        if (file) {
            shots.push_back({*file, shot.focal35});
        }
    }
    m_reconstructor->submit(scene.id, shots);
}

void PhotoSceneService::finishReconstructions()
{
    for (Reconstructor::Result& result : m_reconstructor->takeFinished()) {
        // The place is freed first, even for scenes cancelled meanwhile, whose cancel left it
        // taken.
        release(result.sceneId);
        auto scene = m_scenes.find(result.sceneId);
        if (scene == m_scenes.end() || scene->second.state != SceneState::Processing) {
            continue; // cancelled meanwhile
        }
        if (!result.succeeded) {
            fail(scene->second, result.error);
            continue;
        }
        MeshFiles mesh{std::move(result.obj), std::move(result.mtl), std::move(result.jpeg), 0,
                       m_options.reconstruct.method == ReconstructMethod::Cube
                           ? "stand-in textured cube made by the worker, not a reconstruction"
                           : "reconstructed from the photos with colmap by the local service"};
        // Counts face lines that follow a newline. For "v 0 0 0\nf 1 2 3\nf 2 3 4" this gives 2; a
        // face on the very first line is not counted.
        for (std::size_t at = mesh.obj.find("\nf "); at != std::string::npos; at = mesh.obj.find("\nf ", at + 1)) {
            ++mesh.faceCount;
        }
        std::map<std::string, std::string> centres;
        // Cameras are named by each shot's index, so centres are matched to shots in order; shots
        // without a centre get an empty one in store.
        for (std::size_t i = 0; i < scene->second.shots.size(); ++i) {
            const auto centre = result.cameraCentres.find(Reconstructor::photoName(i));
            if (centre != result.cameraCentres.end()) {
                centres[scene->second.shots[i].objectName] = centre->second;
            }
        }
        store(scene->second, mesh, centres);
    }
}

void PhotoSceneService::store(Scene& scene, const MeshFiles& mesh, const std::map<std::string, std::string>& centres)
{
    std::vector<ResultShot> shots;
    for (const ServiceDatabase::Shot& shot : scene.shots) {
        const auto centre = centres.find(shot.objectName);
        shots.push_back({shot.objectName, centre == centres.end() ? std::string() : centre->second});
    }
    const SceneResult result = makeSceneResult(scene.id, shots, mesh);
    // The mesh archive is written before the package. An empty archive or either failed write
    // fails the scene, though a mesh already written stays in the store.
    const bool stored = !result.meshArchive.empty() && m_store.put(result.meshUrl, result.meshArchive, "STANDARD")
        && m_store.put("RESULTS/" + scene.id + "/scene.3dp", result.package, "STANDARD");
    if (!stored) {
        platform::log::warning("scene " + scene.id + ": the result could not be stored");
        fail(scene, "the result could not be stored");
        return;
    }
    // A count set through setFaceCount is kept.
    if (!scene.faceCountFixed) {
        scene.faceCount = result.faceCount;
    }
    end(scene, SceneState::Ready, "", "done");
}

void PhotoSceneService::fail(Scene& scene, const std::string& reason) { end(scene, SceneState::Failed, reason, "ERROR"); }

void PhotoSceneService::end(Scene& scene, SceneState state, const std::string& failure, const std::string& pushStatus)
{
    // Works on a copy, so the scene in memory changes only once the database holds the new state
    // and, when there is one, the push record.
    Scene ended = scene;
    ended.state = state;
    ended.failure = failure;
    ServiceDatabase::Push push{0, scene.deviceToken, PushRelay::payload(scene.id, pushStatus)};
    // A push is stored and sent only for scenes created with a device token.
    const bool pushed = !push.deviceToken.empty();
    if (std::string error; !m_database.updateScene(ended, pushed ? &push : nullptr, &error)) {
        // Left processing: the next tick or the next start tries again.
        platform::log::warning("scene " + scene.id + ": " + error);
        return;
    }
    scene = std::move(ended);
    if (pushed) {
        // Sent only after the update, with the record's id as the update left it.
        m_push.sendStored(push.deviceToken, push.id, push.payload);
    }
}

} // namespace tamblin::services
