#pragma once

#include "Services.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/TamblinAPI.h"
#include "support/TempDir.h"

#include <memory>
#include <string>

namespace tamblin::test {

// The stand-in services started in this process on free loopback ports,
// with a client configured to talk to them.
class StandInServices {
public:
    explicit StandInServices(bool withTls = false, const services::ReconstructSettings& reconstruct = {});

    services::Services& services() { return m_services; }
    std::string apiBaseUrl() const; // http://127.0.0.1:<port>/API/2.0/
    std::string apiTlsBaseUrl() const; // https://localhost:<port>/API/2.0/
    std::string storeHost() const; // 127.0.0.1:<port>
    const std::string& certificateFile() const { return m_certificate; }
    cloud::ClientCredentials tabletCredentials() const;
    cloud::TamblinAPI::Config clientConfig() const;
    // Uploads to the store as the services' own key, over plain HTTP or TLS
    // (trusting the stand-in's certificate).
    cloud::ObjectStoreTarget storeTarget(bool tls = false);
    // Ends the processing of every scene now, as if its time were over, so
    // that a test waits on no clock; later scenes get the usual time again.
    void finishProcessing();

private:
    TempDir m_state;
    std::string m_certificate;
    services::Services m_services;
};

// Writes a self-signed certificate for localhost and 127.0.0.1 with the
// system's openssl; answers whether it worked.
bool makeSelfSignedCertificate(const std::string& certificate, const std::string& key);

} // namespace tamblin::test
