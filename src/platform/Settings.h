#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::platform {

// Deployment values: service addresses, client identifiers and signing
// secrets, the gallery key, limits. One JSON file of "key": value pairs, each
// overridable by an environment variable named after the key
// ("service.baseUrl" -> TAMBLIN_SERVICE_BASE_URL). The defaults point at the
// local stand-in services.
class Settings {
public:
    struct Entry {
        const char* key;
        const char* defaultValue;
        bool secret;
        const char* meaning;
    };

    using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

    // Defaults only.
    Settings();

    // Reads the file (a missing file is fine; a damaged one is logged and
    // ignored) and then the environment. Unknown keys are logged and ignored.
    static Settings load(const std::string& filePath, const EnvLookup& env);
    static EnvLookup processEnvironment();

    // A copy of the process's settings, loaded on first use from Paths'
    // settings file and the process environment. A copy, so that a caller
    // holding it is never left with values a later setShared() has freed.
    static Settings shared();
    // Replaces the shared settings (start-up and tests).
    static void setShared(Settings settings);

    static const std::vector<Entry>& entries();
    static std::string environmentName(const std::string& key);

    std::string text(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    bool boolean(const std::string& key) const;
    void set(const std::string& key, std::string value);
    bool isSecret(const std::string& key) const;

    // Every key with its value, secrets shown as "[redacted]".
    std::map<std::string, std::string> describe() const;

private:
    std::map<std::string, std::string> m_values;
};

// Keys of the deployment values.
namespace setting {
inline constexpr const char* kServiceBaseUrl = "service.baseUrl";
inline constexpr const char* kServiceClientIdTablet = "service.clientIdTablet";
inline constexpr const char* kServiceSecretTablet = "service.secretTablet";
inline constexpr const char* kServiceClientIdPhone = "service.clientIdPhone";
inline constexpr const char* kServiceSecretPhone = "service.secretPhone";
inline constexpr const char* kServiceMaxAnswerBytes = "service.maxAnswerBytes";
inline constexpr const char* kObjectStoreHost = "objectStore.host";
inline constexpr const char* kObjectStoreScheme = "objectStore.scheme";
inline constexpr const char* kObjectStoreUploadHost = "objectStore.uploadHost";
inline constexpr const char* kGalleryKey = "gallery.key";
inline constexpr const char* kGalleryDomain = "gallery.domain";
inline constexpr const char* kGalleryPlasticDomain = "gallery.plasticDomain";
inline constexpr const char* kGalleryStagingCookie = "gallery.stagingCookie";
inline constexpr const char* kGallerySignInDomain = "gallery.signInDomain";
inline constexpr const char* kGallerySignInReturnPort = "gallery.signInReturnPort";
inline constexpr const char* kGalleryMaxAnswerBytes = "gallery.maxAnswerBytes";
inline constexpr const char* kPushRelayUrl = "push.relayUrl";
inline constexpr const char* kReachabilityHost = "reachability.host";
inline constexpr const char* kReachabilityPort = "reachability.port";
inline constexpr const char* kReachabilityPollMilliseconds = "reachability.pollMilliseconds";
inline constexpr const char* kTlsCaFile = "tls.caFile";
inline constexpr const char* kDeviceIdiom = "device.idiom";
inline constexpr const char* kDeviceSystemVersion = "device.systemVersion";
inline constexpr const char* kDeviceScreenWidth = "device.screenWidth";
inline constexpr const char* kDeviceScreenHeight = "device.screenHeight";
inline constexpr const char* kDeviceOrientation = "device.orientation";
inline constexpr const char* kDeviceNetworkInterface = "device.networkInterface";
inline constexpr const char* kCaptureMaxPhotos = "capture.maxPhotos";
inline constexpr const char* kArchiveMaxBytes = "archive.maxBytes";
inline constexpr const char* kArchiveMaxEntries = "archive.maxEntries";
inline constexpr const char* kArchiveMaxInflatedBytes = "archive.maxInflatedBytes";
inline constexpr const char* kLogFile = "log.file";
inline constexpr const char* kAnalyticsUploadUrl = "analytics.uploadUrl";
inline constexpr const char* kXmlMaxDepth = "xml.maxDepth";
inline constexpr const char* kMailEnabled = "mail.enabled";
inline constexpr const char* kMailHandOff = "mail.handOff";
inline constexpr const char* kMailFrom = "mail.from";
} // namespace setting

} // namespace tamblin::platform
