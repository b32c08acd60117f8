/*
 * Starts an in-process services instance on a fresh state folder for tests. With TLS it first
 * makes a self-signed certificate there. It then derives client URLs, tablet credentials and
 * object store targets from the ports the services bound. The constructor throws runtime_error
 * when the certificate cannot be made or the services do not start, so a built object always has
 * running services.
 */
#include "StandInServices.h"

#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "platform/Settings.h"

#include <stdexcept>

namespace tamblin::test {

bool makeSelfSignedCertificate(const std::string& certificate, const std::string& key)
{
    return runShell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                    "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '"
                    + key + "' -out '" + certificate + "' 2>/dev/null")
        == 0;
}

StandInServices::StandInServices(bool withTls, const services::ReconstructSettings& reconstruct)
{
    services::ServicesConfig config;
    config.reconstruct = reconstruct;
    config.stateFolder = m_state.path();
    config.clientSecrets = services::ServicesConfig::clientSecretsFromSettings();
    config.processingTime = std::chrono::milliseconds(300);
    if (withTls) {
        m_certificate = m_state.file("cert.pem");
        config.certificateFile = m_certificate;
        config.privateKeyFile = m_state.file("key.pem");
        if (!makeSelfSignedCertificate(config.certificateFile, config.privateKeyFile)) {
            throw std::runtime_error("openssl could not make a certificate");
        }
        // Port 0 for the TLS listeners only when TLS is asked for.
        config.apiTlsPort = 0;
        config.storeTlsPort = 0;
    }
    if (!m_services.start(config)) {
        throw std::runtime_error("stand-in services did not start");
    }
}

std::string StandInServices::apiBaseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_services.apiPort()) + "/API/2.0/";
}

std::string StandInServices::apiTlsBaseUrl() const
{
    // Meaningful only for an instance built with TLS.
    return "https://localhost:" + std::to_string(m_services.apiTlsPort()) + "/API/2.0/";
}

std::string StandInServices::storeHost() const { return "127.0.0.1:" + std::to_string(m_services.storePort()); }

cloud::ClientCredentials StandInServices::tabletCredentials() const
{
    // The same settings the services take their client secrets from.
    return cloud::ClientCredentials::forClass(platform::Settings::shared(), true);
}

void StandInServices::finishProcessing()
{
    services::PhotoSceneService& scenes = m_services.photoScene();
    // One tick runs with a zero processing time, so it does not wait out the configured time. The
    // configured value is restored afterwards so later ticks keep their pace.
    scenes.setProcessingTime(std::chrono::milliseconds(0));
    scenes.tick();
    scenes.setProcessingTime(m_services.config().processingTime);
}

cloud::TamblinAPI::Config StandInServices::clientConfig() const
{
    cloud::TamblinAPI::Config config;
    config.baseUrl = apiBaseUrl();
    config.credentials = tabletCredentials();
    config.tablet = true;
    return config;
}

} // namespace tamblin::test

namespace tamblin::test {

cloud::ObjectStoreTarget StandInServices::storeTarget(bool tls)
{
    services::ObjectStore& store = m_services.store();
    cloud::ObjectStoreTarget target;
    target.scheme = tls ? "https" : "http";
    // The TLS target uses localhost, the TLS port and the generated certificate as CA. Without
    // TLS, m_certificate is empty.
    target.host = tls ? "localhost:" + std::to_string(m_services.storeTlsPort()) : storeHost();
    target.bucket = store.bucket();
    target.keyId = store.keys().keyId;
    target.secret = store.keys().secret;
    target.tls.caFile = tls ? m_certificate : std::string();
    return target;
}

} // namespace tamblin::test
