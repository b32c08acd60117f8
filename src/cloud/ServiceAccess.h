#pragma once

#include <string>

typedef void CURL;

namespace tamblin::platform {
class Settings;
class Device;
} // namespace tamblin::platform

namespace tamblin::cloud {

// The photo-scene client identifier and signing secret of one device class.
struct ClientCredentials {
    std::string clientId;
    std::string secret;

    // The pair of the device's class (tablet or phone) from the settings.
    static ClientCredentials forDevice(const platform::Settings& settings, const platform::Device& device);
    static ClientCredentials forClass(const platform::Settings& settings, bool tablet);
    static ClientCredentials current();
};

// How transfers trust servers: peer and host verification always on; an
// extra CA file (the stand-in services' own certificate) may be named.
struct TlsPolicy {
    std::string caFile;

    static TlsPolicy current();
    void apply(CURL* handle) const;
};

} // namespace tamblin::cloud
