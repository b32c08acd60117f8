/*
 * Keeps each object as a file at folder/bucket/key and serves the bucket over HTTP in the S3 path
 * style. A PUT is rebuilt into a SignedRequest from the raw target, lower-cased headers and the
 * SHA-256 of the body received. It must then pass the signature check, the date check and the
 * replay check, in that order, before anything is written, and its signature is recorded only
 * after the object is stored. A GET reads the file back, and may stall when the faults ask for it.
 * The services also call put, get, size and storageClass directly, and one mutex serialises these
 * four against each other.
 */
#include "ObjectStore.h"

#include "platform/Digest.h"
#include "platform/FileContents.h"
#include "platform/Log.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace tamblin::services {

namespace {

// Answers in the XML error shape S3 clients parse, with the given status, code and message.
void answerError(httplib::Response& response, int status, const std::string& code, const std::string& message)
{
    response.status = status;
    response.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" + message
                             + "</Message></Error>",
                         "application/xml");
}

} // namespace

ObjectStore::ObjectStore(std::string folder, std::string bucket, SigV4Keys keys, Faults& faults)
    : m_folder(std::move(folder)), m_bucket(std::move(bucket)), m_keys(std::move(keys)), m_faults(faults)
{
    fs::create_directories(m_folder);
}

// Refuses keys that are empty or absolute, that contain ".." anywhere (even "a..b") or a NUL, or
// that end in one of the store's own suffixes. For example, "IMAGES/x.jpg" maps to
// folder/bucket/IMAGES/x.jpg, while "a/../b" gives none. The result is only a path: whether the
// file exists is checked by the callers.
std::optional<std::string> ObjectStore::pathOf(const std::string& key) const
{
    auto endsWith = [&key](const std::string& suffix) {
        return key.size() >= suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (key.empty() || key.front() == '/' || key.find("..") != std::string::npos || key.find('\0') != std::string::npos
        || endsWith(".storage-class") || endsWith(".partial")) {
        return std::nullopt;
    }
    return m_folder + "/" + m_bucket + "/" + key;
}

std::optional<std::string> ObjectStore::filePath(const std::string& key) const
{
    const auto path = pathOf(key);
    std::error_code error;
    // The error_code overload keeps a missing or unreadable path from throwing; such a path, like
    // a refused key, gives none.
    return path && fs::is_regular_file(*path, error) ? path : std::nullopt;
}

bool ObjectStore::put(const std::string& key, const std::string& content, const std::string& storageClass)
{
    const auto path = pathOf(key);
    if (!path) {
        return false;
    }
    // Held across the whole write and rename, so get, size and storageClass never run in the
    // middle of a put.
    std::lock_guard lock(m_mutex);
    std::error_code error;
    // Intermediate folders of a key such as "RESULTS/PS1/scene.3dp" are made on demand.
    fs::create_directories(fs::path(*path).parent_path(), error);
    // A stand-in keeps no promise of durability: write and rename, no fsync.
    const std::string temporary = *path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        // The storage class is kept in a file beside the object, and each put replaces it.
        std::ofstream(*path + ".storage-class", std::ios::binary | std::ios::trunc) << storageClass;
        if (!out) {
            return false;
        }
    }
    // The rename replaces any earlier object of the same key, so a reader sees either the old
    // content or the new, never a partly written file.
    fs::rename(temporary, *path, error);
    return !error;
}

std::optional<std::string> ObjectStore::get(const std::string& key) const
{
    const auto path = pathOf(key);
    // A refused key still takes the lock, and then gives none.
    std::lock_guard lock(m_mutex);
    if (!path || !fs::is_regular_file(*path)) {
        return std::nullopt;
    }
    return platform::readFileContents(*path);
}

std::optional<std::uintmax_t> ObjectStore::size(const std::string& key) const
{
    const auto path = pathOf(key);
    std::lock_guard lock(m_mutex);
    std::error_code error;
    if (!path || !fs::is_regular_file(*path, error)) {
        return std::nullopt;
    }
    return fs::file_size(*path, error);
}

std::optional<std::string> ObjectStore::storageClass(const std::string& key) const
{
    const auto path = pathOf(key);
    std::lock_guard lock(m_mutex);
    // An object stored through put always has this file beside it, so none here means the key was
    // never stored or was refused.
    if (!path || !fs::is_regular_file(*path + ".storage-class")) {
        return std::nullopt;
    }
    return platform::readFileContents(*path + ".storage-class");
}

void ObjectStore::registerRoutes(httplib::Server& server)
{
    // The captured group is the key, read later as request.matches[1].
    const std::string pattern = "/" + m_bucket + "/(.+)";

    server.Put(pattern, [this](const httplib::Request& request, httplib::Response& response) {
        SignedRequest signedRequest;
        signedRequest.method = "PUT";
        const std::size_t query = request.target.find('?');
        // The path and query are taken from the raw target, still encoded as sent, because the
        // client signed those exact bytes.
        signedRequest.rawPath = request.target.substr(0, query);
        signedRequest.rawQuery = query == std::string::npos ? "" : request.target.substr(query + 1);
        for (const auto& [name, value] : request.headers) {
            std::string lower = name;
            // Header names are lower-cased so that lookups such as "x-amz-date" and
            // "authorization" find them whatever case the client sent. Of repeated headers, the
            // last one wins.
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            signedRequest.headers[lower] = value;
        }
        // The payload hash is computed from the body actually received, so the signature is
        // checked against that body.
        signedRequest.payloadHash = platform::digest::hex(platform::digest::sha256(request.body));
        if (std::string refusal; !verifySigV4(signedRequest, m_keys, &refusal)) {
            platform::log::warning("object store: refused PUT " + signedRequest.rawPath + ": " + refusal);
            answerError(response, 403, "SignatureDoesNotMatch", refusal);
            return;
        }
        // Checked after the signature, so that only signed requests are
        // remembered.
        const auto now = ReplayGuard::Clock::now();
        // A missing header reads as "" and fails to parse, which the check below refuses.
        const auto signedAt = parseAmzDate(signedRequest.headers["x-amz-date"]);
        if (std::string refusal; !signedAt || !m_replays.fresh(*signedAt, now, &refusal)) {
            platform::log::warning("object store: refused PUT " + signedRequest.rawPath + ": " + refusal);
            // An empty refusal means the date did not parse, because fresh was never called.
            answerError(response, 403, "RequestTimeTooSkewed", refusal.empty() ? "bad x-amz-date" : refusal);
            return;
        }
        // Remembered once stored: a PUT that was refused or cut short took no
        // effect, and the client may send it again within the same second.
        const std::string& signature = signedRequest.headers["authorization"];
        // Example: a client stores photo A and then, within the window, sends the same signed PUT
        // of A again. If A is still stored it gets 200 without a write; if A was removed it is
        // stored again; if the object now holds other bytes the replay is refused.
        if (m_replays.seen(signature, now)) {
            // A replay must not undo a later change. When the object is what
            // the request would store, it is answered as done without storing
            // (a client putting the same photo twice within one second signs
            // it the same way); an object lost meanwhile is stored again.
            const auto stored = get(request.matches[1]);
            if (stored && platform::digest::hex(platform::digest::sha256(*stored)) == signedRequest.payloadHash) {
                response.set_header("ETag", "\"" + platform::digest::hex(platform::digest::md5(*stored)) + "\"");
                response.status = 200;
                return;
            }
            if (stored) {
                platform::log::warning("object store: refused PUT " + signedRequest.rawPath + ": a signature seen before");
                answerError(response, 403, "AccessDenied", "this signed request was received before");
                return;
            }
        }
        if (m_faults.dropThisPut()) {
            // Headers go out, then the connection ends before the promised
            // body: the client sees a transfer cut short. Nothing is stored.
            response.set_content_provider(1, "application/xml", [](size_t, size_t, httplib::DataSink&) { return false; });
            return;
        }
        // Defaults to "STANDARD" when the client names no storage class.
        const std::string storageClass
            = request.has_header("x-amz-storage-class") ? request.get_header_value("x-amz-storage-class") : "STANDARD";
        // Any failed write, not only a refused key, is answered as InvalidObjectName.
        if (!put(request.matches[1], request.body, storageClass)) {
            answerError(response, 400, "InvalidObjectName", "bad key");
            return;
        }
        // Recorded only after a successful store, so a refused or dropped PUT can be sent again
        // unchanged.
        m_replays.firstUse(signature, *signedAt, now);
        m_storedPuts.fetch_add(1);
        response.set_header("ETag", "\"" + platform::digest::hex(platform::digest::md5(request.body)) + "\"");
        response.status = 200;
    });

    auto read = [this](const httplib::Request& request, httplib::Response& response) {
        const auto content = get(request.matches[1]);
        if (!content) {
            answerError(response, 404, "NoSuchKey", "no such key");
            return;
        }
        // Only GET stalls; any other method that reaches this handler gets the whole content.
        if (m_faults.stallDownloads.load() && request.method == "GET") {
            // Send a first piece, then nothing until the client gives up.
            // Gives up by itself after a minute so the server can stop.
            auto body = std::make_shared<std::string>(*content);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            response.set_content_provider(body->size(), "application/octet-stream",
                                          [body, giveUp](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0) {
                                                  // The first write is half the body, capped at 1024
                                                  // bytes: a body of 10000 bytes sends 1024, one of
                                                  // 600 bytes sends 300.
                                                  sink.write(body->data(), std::min<std::size_t>(body->size() / 2, 1024));
                                                  return true;
                                              }
                                              std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                              // Returning false ends the transfer, either when the
                                              // client has gone or once the minute has passed.
                                              return sink.is_writable() && std::chrono::steady_clock::now() < giveUp;
                                          });
            return;
        }
        response.set_content(*content, "application/octet-stream");
    };
    server.Get(pattern, read);
}

} // namespace tamblin::services
