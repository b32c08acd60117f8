#pragma once

#include "Faults.h"
#include "Reconstructor.h"
#include "SigV4.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tamblin::services {

class GalleryService;
class ObjectStore;
class PhotoSceneService;
class PushRelay;
class ServiceDatabase;

// Where and how the stand-in services run. Port 0 picks a free port; -1
// leaves that listener off.
struct ServicesConfig {
    std::string stateFolder;
    std::string host = "127.0.0.1";
    int apiPort = 0;
    int apiTlsPort = -1;
    int storePort = 0;
    int storeTlsPort = -1;
    int galleryPort = 0;
    int galleryTlsPort = -1; // the sign-in page
    std::string certificateFile; // PEM, for the TLS listeners
    std::string privateKeyFile;
    std::string bucket = "tamblin-photos";
    SigV4Keys storeKeys{"TMBSTANDINSTOREKEY01", "standin/store+secret/for+uploads/only01"};
    std::map<std::string, std::string> clientSecrets; // client identifier -> signing secret
    std::chrono::milliseconds processingTime{std::chrono::seconds(3)};
    ReconstructSettings reconstruct; // the cube unless told otherwise

    // The client identifiers and secrets of the deployment settings.
    static std::map<std::string, std::string> clientSecretsFromSettings();
};

// The photo-scene API (with the push relay), the object store and the
// community gallery, each on a plain and optionally a TLS listener, served
// from threads of this process.
class Services {
public:
    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Opens the state folder's database, binds every listener and starts
    // serving; false (with a log line) if the database cannot be opened, a
    // port cannot be bound or the TLS files do not load.
    bool start(const ServicesConfig& config);
    void stop();

    int apiPort() const { return m_apiPort; }
    int apiTlsPort() const { return m_apiTlsPort; }
    int storePort() const { return m_storePort; }
    int storeTlsPort() const { return m_storeTlsPort; }
    int galleryPort() const { return m_galleryPort; }
    int galleryTlsPort() const { return m_galleryTlsPort; }
    const ServicesConfig& config() const { return m_config; }

    Faults& faults() { return m_faults; }
    ObjectStore& store() { return *m_store; }
    PhotoSceneService& photoScene() { return *m_photoScene; }
    PushRelay& push() { return *m_push; }
    GalleryService& gallery() { return *m_gallery; }

private:
    int bind(httplib::Server& server, int port) const;
    // Serves on the port (bound here unless already bound to `bound`).
    int listen(std::unique_ptr<httplib::Server> server, int port, int bound = -1);

    ServicesConfig m_config;
    Faults m_faults;
    std::unique_ptr<ServiceDatabase> m_database;
    std::unique_ptr<ObjectStore> m_store;
    std::unique_ptr<PushRelay> m_push;
    std::unique_ptr<PhotoSceneService> m_photoScene;
    std::unique_ptr<GalleryService> m_gallery;
    std::vector<std::unique_ptr<httplib::Server>> m_servers;
    std::vector<std::thread> m_threads;
    std::thread m_ticker;
    std::atomic<bool> m_running{false};
    int m_apiPort = -1;
    int m_apiTlsPort = -1;
    int m_storePort = -1;
    int m_storeTlsPort = -1;
    int m_galleryPort = -1;
    int m_galleryTlsPort = -1;
};

} // namespace tamblin::services
