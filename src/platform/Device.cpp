/*
 * Builds the device description from settings and finds the machine's IPv4 address. The idiom is a
 * tablet unless the setting reads "phone", and the orientation falls back to the way that idiom is
 * usually held when the setting is empty or out of range.
 */
#include "platform/Device.h"

#include "platform/Log.h"
#include "platform/Settings.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace tamblin::platform {

namespace {
Orientation orientationFromSetting(const Settings& settings, Idiom idiom)
{
    // Each class held as people hold it: tablets on their side, phones upright.
    const Orientation held = idiom == Idiom::Tablet ? Orientation::LandscapeLeft : Orientation::Portrait;
    // Empty text counts as unset, so the default applies without a warning.
    if (settings.text(setting::kDeviceOrientation).empty()) {
        return held;
    }
    const std::int64_t code = settings.integer(setting::kDeviceOrientation);
    // Codes 1 to 4 map directly onto the Orientation values; for example, 3 gives LandscapeLeft.
    if (code >= 1 && code <= 4) {
        return static_cast<Orientation>(code);
    }
    log::warning("device orientation must be 1 to 4; using " + std::to_string(static_cast<int>(held)));
    return held;
}
} // namespace

// The orientation reads m_idiom, which works because m_idiom is declared, and so initialised,
// before m_orientation.
Device::Device(const Settings& settings)
    : m_idiom(settings.text(setting::kDeviceIdiom) == "phone" ? Idiom::Phone : Idiom::Tablet)
    , m_systemVersion(settings.text(setting::kDeviceSystemVersion))
    , m_screenWidth(static_cast<int>(settings.integer(setting::kDeviceScreenWidth)))
    , m_screenHeight(static_cast<int>(settings.integer(setting::kDeviceScreenHeight)))
    , m_orientation(orientationFromSetting(settings, m_idiom))
{
}

Device& Device::shared()
{
    // Built once, on first use, from the shared settings; the setters later change this single
    // instance.
    static Device device(Settings::shared());
    return device;
}

std::optional<std::string> Device::networkAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    // The !found test stops the loop at the first address found.
    for (ifaddrs* item = list; item != nullptr && !found; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // Skips loopback interfaces and interfaces that are down.
        if ((item->ifa_flags & IFF_LOOPBACK) != 0 || (item->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        sockaddr_in address{};
        std::memcpy(&address, item->ifa_addr, sizeof address);
        if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr) {
            found = std::string(text);
        }
    }
    // The list is freed on every path that obtained one, including when nothing matched.
    freeifaddrs(list);
    return found;
}

} // namespace tamblin::platform
