/*
 * Client credentials and the CA file are read from the shared settings; the device's tablet flag
 * picks which pair of client-identifier and secret settings is used.
 */
#include "cloud/ServiceAccess.h"

#include "platform/Device.h"
#include "platform/Settings.h"

#include <curl/curl.h>

namespace tamblin::cloud {

namespace setting = platform::setting;

ClientCredentials ClientCredentials::forDevice(const platform::Settings& settings, const platform::Device& device)
{
    return forClass(settings, device.isTablet());
}

ClientCredentials ClientCredentials::forClass(const platform::Settings& settings, bool tablet)
{
    if (tablet) {
        return {settings.text(setting::kServiceClientIdTablet), settings.text(setting::kServiceSecretTablet)};
    }
    return {settings.text(setting::kServiceClientIdPhone), settings.text(setting::kServiceSecretPhone)};
}

ClientCredentials ClientCredentials::current() { return forDevice(platform::Settings::shared(), platform::Device::shared()); }

TlsPolicy TlsPolicy::current() { return TlsPolicy{platform::Settings::shared().text(setting::kTlsCaFile)}; }

void TlsPolicy::apply(CURL* handle) const
{
    // Peer verification and host-name matching (2) are set on every handle, whatever the settings
    // hold; a named CA file becomes the handle's CA bundle.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    }
}

} // namespace tamblin::cloud
