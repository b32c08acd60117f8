#pragma once

#include "Faults.h"
#include "ReplayGuard.h"
#include "SigV4.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace tamblin::services {

// An S3-compatible object store, path-style ("/<bucket>/<key>"), keeping
// objects as files below its folder. Writes must carry a valid Signature
// Version 4 of the store's key, dated within 15 minutes of now (as S3 asks)
// and not seen before; reads are anonymous. Keys ending in ".storage-class"
// or ".partial" are the store's own files beside the objects: no object has
// such a key.
class ObjectStore {
public:
    ObjectStore(std::string folder, std::string bucket, SigV4Keys keys, Faults& faults);

    void registerRoutes(httplib::Server& server);

    const std::string& bucket() const { return m_bucket; }
    const SigV4Keys& keys() const { return m_keys; }
    // Direct access for the services themselves.
    bool put(const std::string& key, const std::string& content, const std::string& storageClass);
    std::optional<std::string> get(const std::string& key) const;
    std::optional<std::uintmax_t> size(const std::string& key) const;
    std::optional<std::string> storageClass(const std::string& key) const;
    // The file that holds a stored object, for readers in other processes.
    std::optional<std::string> filePath(const std::string& key) const;
    // PUT requests stored so far.
    int storedPuts() const { return m_storedPuts.load(); }

private:
    // The file of an object, or none for a key that would leave the folder.
    std::optional<std::string> pathOf(const std::string& key) const;

    std::string m_folder;
    std::string m_bucket;
    SigV4Keys m_keys;
    Faults& m_faults;
    mutable std::mutex m_mutex;
    std::atomic<int> m_storedPuts{0};
    ReplayGuard m_replays{std::chrono::minutes(15)};
};

} // namespace tamblin::services
