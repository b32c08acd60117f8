/*
 * Brings up the services in a fixed order: the database, object store and push relay first, then
 * the photo-scene service, then the gallery. Each is served on a plain and a TLS HTTP listener,
 * and each listener runs on its own thread. A ticker thread calls the photo-scene service every 50
 * ms. The store is opened before the photo-scene service is built because that service is given
 * the store's actual port. The gallery is bound before it is built for the same reason. stop stops
 * the push relay and every listener, joins their threads, and then ends the ticker.
 */
#include "Services.h"

#include "GalleryService.h"
#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "PushRelay.h"
#include "ServiceDatabase.h"
#include "platform/Log.h"
#include "platform/Settings.h"

#include <httplib.h>

#include <filesystem>

namespace tamblin::services {

namespace setting = platform::setting;

// Maps each of the two configured client identifiers to its secret. If both identifiers read the
// same, the map keeps only the first pair.
std::map<std::string, std::string> ServicesConfig::clientSecretsFromSettings()
{
    const platform::Settings& settings = platform::Settings::shared();
    return {{settings.text(setting::kServiceClientIdTablet), settings.text(setting::kServiceSecretTablet)},
            {settings.text(setting::kServiceClientIdPhone), settings.text(setting::kServiceSecretPhone)}};
}

Services::Services() = default;

// Stopping here joins every serving and ticker thread; destroying a still-joinable std::thread
// would terminate the program.
Services::~Services() { stop(); }

int Services::bind(httplib::Server& server, int port) const
{
    // Port 0 lets the library pick a free port and returns the picked number. Any other port is
    // returned as given when the bind succeeds. Either way, -1 means failure.
    return port == 0 ? server.bind_to_any_port(m_config.host) : (server.bind_to_port(m_config.host, port) ? port : -1);
}

int Services::listen(std::unique_ptr<httplib::Server> server, int port, int bound)
{
    // For an SSLServer, is_valid reports whether the certificate and key loaded.
    if (!server->is_valid()) {
        platform::log::error("tamblin-services: cannot load the TLS certificate or key");
        return -1;
    }
    // The gallery's server arrives already bound, so only servers that are not yet bound are bound
    // here.
    if (bound < 0) {
        bound = bind(*server, port);
    }
    if (bound < 0) {
        platform::log::error("tamblin-services: cannot listen on " + m_config.host + ":" + std::to_string(port));
        return -1;
    }
    // The raw pointer stays usable by the thread because m_servers owns the server until stop has
    // joined every thread.
    httplib::Server* raw = server.get();
    m_servers.push_back(std::move(server));
    m_threads.emplace_back([raw] { raw->listen_after_bind(); });
    return bound;
}

bool Services::start(const ServicesConfig& config)
{
    m_config = config;
    // Passing the error code keeps create_directories from throwing; its outcome is not checked
    // here.
    std::error_code folderError;
    std::filesystem::create_directories(config.stateFolder, folderError);
    std::string error;
    m_database = ServiceDatabase::open(config.stateFolder + "/services.sqlite", &error);
    if (!m_database) {
        platform::log::error("tamblin-services: " + error);
        return false;
    }
    m_store = std::make_unique<ObjectStore>(config.stateFolder + "/objects", config.bucket, config.storeKeys, m_faults);
    m_push = std::make_unique<PushRelay>(m_database.get());

    auto storeServer = [this](httplib::Server& server) { m_store->registerRoutes(server); };
    // m_photoScene is still null at this point. It is read only when the API listeners are opened,
    // which happens after it is built below.
    auto apiServer = [this](httplib::Server& server) {
        m_photoScene->registerRoutes(server);
        m_push->registerRoutes(server);
    };
    auto makeServer = [&config](bool tls) -> std::unique_ptr<httplib::Server> {
        if (tls) {
            return std::make_unique<httplib::SSLServer>(config.certificateFile.c_str(), config.privateKeyFile.c_str());
        }
        return std::make_unique<httplib::Server>();
    };
    // A negative port leaves the listener off and yields -1. An invalid TLS server gets no routes,
    // and listen then logs the problem and returns -1.
    auto open = [&](int port, bool tls, const std::function<void(httplib::Server&)>& routes) {
        if (port < 0) {
            return -1;
        }
        auto server = makeServer(tls);
        if (server->is_valid()) {
            routes(*server);
        }
        // Like the real services, keep a client's connection for many
        // requests (the library's default closes it after five).
        server->set_keep_alive_max_count(100);
        return listen(std::move(server), port);
    };

    m_storePort = open(config.storePort, false, storeServer);
    m_storeTlsPort = open(config.storeTlsPort, true, storeServer);
    PhotoSceneService::Options options;
    options.clientSecrets = config.clientSecrets;
    options.processingTime = config.processingTime;
    options.reconstruct = config.reconstruct;
    if (options.reconstruct.sharedFolder.empty()) {
        options.reconstruct.sharedFolder = config.stateFolder;
    }
    options.workFolder = config.stateFolder + "/work";
    // Uses the plain store's actual port, so a configured 0 becomes the port the library picked.
    options.publicStoreHost = config.host + ":" + std::to_string(m_storePort);
    m_photoScene = std::make_unique<PhotoSceneService>(options, *m_database, *m_store, *m_push, m_faults);
    m_apiPort = open(config.apiPort, false, apiServer);
    m_apiTlsPort = open(config.apiTlsPort, true, apiServer);

    // The gallery serves its own downloads, so it learns its port first.
    auto galleryServer = makeServer(false);
    // Bound before GalleryService is built, so that a configured 0 turns into the real port named
    // in downloadHost.
    const int galleryPort = config.galleryPort < 0 ? -1 : bind(*galleryServer, config.galleryPort);
    GalleryService::Options galleryOptions;
    galleryOptions.applicationKey = platform::Settings::shared().text(setting::kGalleryKey);
    galleryOptions.downloadHost = config.host + ":" + std::to_string(galleryPort);
    galleryOptions.signInReturn
        = "http://127.0.0.1:" + platform::Settings::shared().text(setting::kGallerySignInReturnPort) + "/signed-in";
    m_gallery = std::make_unique<GalleryService>(galleryOptions, *m_store, m_database.get());
    auto galleryRoutes = [this](httplib::Server& server) { m_gallery->registerRoutes(server); };
    // The bound port is passed to listen so that the server is not bound a second time.
    if (galleryPort > 0) {
        galleryRoutes(*galleryServer);
        m_galleryPort = listen(std::move(galleryServer), config.galleryPort, galleryPort);
    }
    m_galleryTlsPort = open(config.galleryTlsPort, true, galleryRoutes);

    m_running = true;
    m_ticker = std::thread([this] {
        while (m_running) {
            m_photoScene->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Each listener that was asked for must have come up on a positive port. For example,
    // apiTlsPort -1 passes whatever happened, while storePort 0 needs the port that was picked.
    const bool ok = (config.galleryPort < 0 || m_galleryPort > 0) && (config.galleryTlsPort < 0 || m_galleryTlsPort > 0)
        && (config.storePort < 0 || m_storePort > 0) && (config.storeTlsPort < 0 || m_storeTlsPort > 0)
        && (config.apiPort < 0 || m_apiPort > 0) && (config.apiTlsPort < 0 || m_apiTlsPort > 0);
    if (ok) {
        for (const auto& server : m_servers) {
            // Waits up to 400 × 5 ms, that is 2 s, per server for it to start accepting, so
            // callers can connect as soon as true is returned.
            for (int i = 0; i < 400 && !server->is_running(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }
    return ok;
}

void Services::stop()
{
    if (m_push) {
        m_push->stop();
    }
    for (const auto& server : m_servers) {
        server->stop();
    }
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    // Clearing the lists lets the destructor's second call to stop find nothing left to stop or
    // join.
    m_threads.clear();
    m_servers.clear();
    // The ticker sees the flag within one 50 ms sleep and ends, and only then is it joined.
    m_running = false;
    if (m_ticker.joinable()) {
        m_ticker.join();
    }
}

} // namespace tamblin::services
