/*
 * Provides two diagnostic commands that write to the given stream. runInfo prints paths, the
 * device class and identifiers, and the settings. runServiceCheck contacts the photo-scene service
 * through the shared API object.
 */
#include "Commands.h"

#include "cloud/TamblinAPI.h"
#include "platform/Device.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "storage/DeviceIdentifier.h"

namespace tamblin::app {

namespace paths = platform::paths;

// Any identifier that cannot be found prints as "(none)", and the command always returns 0.
int runInfo(std::ostream& out)
{
    const platform::Device& device = platform::Device::shared();
    out << "home: " << paths::home() << "\n";
    out << "documents: " << paths::documents() << "\n";
    out << "settings file: " << paths::settingsFile() << "\n";
    out << "device class: " << (device.isTablet() ? "tablet" : "phone") << ", system version " << device.systemVersion() << "\n";
    out << "hardware address: " << storage::macaddress().value_or("(none)") << "\n";
    out << "device identifier: " << storage::uniqueGlobalDeviceIdentifier().value_or("(none)") << "\n";
    out << "network address: " << platform::Device::networkAddress().value_or("(none)") << "\n";
    out << "settings:\n";
    for (const auto& [key, value] : platform::Settings::shared().describe()) {
        out << "  " << key << " = " << value << "\n";
    }
    return 0;
}

int runServiceCheck(std::ostream& out)
{
    cloud::TamblinAPI& api = cloud::TamblinAPI::sharedTamblinObj();
    out << "photo-scene service: " << api.baseURLName() << "\n";
    // An empty bucket after initFromAPI counts as failed credentials, and the status request is
    // sent only once credentials are in place.
    api.initFromAPI();
    if (api.m_sBucket().empty()) {
        out << "credentials: not fetched (service unreachable or request refused)\n";
        return 1;
    }
    out << "credentials: fetched for bucket " << api.m_sBucket() << "\n";
    std::string answer;
    const int result = api.SendApiMessage(&answer, true, false, "service/status", {{"state", "CREATE"}, {"userid", ""}});
    // Only kServiceCompleted counts as an answer; it is also the one result that makes the command
    // return 0.
    out << "service status: " << (result == cloud::kServiceCompleted ? "answered" : "no answer") << "\n";
    return result == cloud::kServiceCompleted ? 0 : 1;
}

} // namespace tamblin::app
