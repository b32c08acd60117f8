/*
 * Finds a network interface's hardware address and hashes it into the device identifier. Both the
 * named lookup and the default lookup walk getifaddrs through findHardwareAddress with a name
 * filter. A non-empty configured setting restricts the walk to that interface. The identifier is
 * the MD5 hex of the formatted address, and it is absent when no address is found.
 */
#include "storage/DeviceIdentifier.h"

#include "platform/Digest.h"
#include "platform/Log.h"
#include "platform/Settings.h"

#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

namespace tamblin::storage {

namespace {

// Walks the interfaces' link-level addresses; answers the first six-byte,
// non-zero one of a non-loopback interface accepted by the filter.
template <typename Accept> std::optional<std::string> findHardwareAddress(Accept accept)
{
    ifaddrs* list = nullptr;
    // A failed listing is logged and gives no address.
    if (getifaddrs(&list) != 0) {
        platform::log::error("Error: getifaddrs failed");
        return std::nullopt;
    }
    std::optional<std::string> found;
    // The loop stops at the first match, and the list is freed once after the loop.
    for (ifaddrs* item = list; item != nullptr && !found; item = item->ifa_next) {
        // On Linux, AF_PACKET entries carry link-level addresses; loopback is skipped.
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_PACKET || (item->ifa_flags & IFF_LOOPBACK) != 0
            || !accept(item->ifa_name)) {
            continue;
        }
        sockaddr_ll link{};
        // Copied into a local sockaddr_ll instead of casting the pointer.
        std::memcpy(&link, item->ifa_addr, sizeof link);
        // Skips any link whose address is not six bytes long.
        if (link.sll_halen != 6) {
            continue;
        }
        std::array<std::uint8_t, 6> bytes{};
        std::memcpy(bytes.data(), link.sll_addr, bytes.size());
        // An all-zero address does not identify a device, so the walk goes on.
        if (bytes == std::array<std::uint8_t, 6>{}) {
            continue;
        }
        found = formatHardwareAddress(bytes);
    }
    freeifaddrs(list);
    return found;
}

} // namespace

std::string formatHardwareAddress(const std::array<std::uint8_t, 6>& bytes)
{
    // 17 characters plus the terminating NUL.
    char text[18] = {};
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
    return text;
}

std::optional<std::string> macaddressOf(const std::string& interfaceName)
{
    // An unknown name gives no address right away; a known interface without a usable address also
    // gives none.
    if (if_nametoindex(interfaceName.c_str()) == 0) {
        platform::log::error("Error: if_nametoindex error");
        return std::nullopt;
    }
    return findHardwareAddress([&interfaceName](const char* name) { return interfaceName == name; });
}

std::optional<std::string> macaddress()
{
    const std::string configured = platform::Settings::shared().text(platform::setting::kDeviceNetworkInterface);
    if (!configured.empty()) {
        return macaddressOf(configured);
    }
    return findHardwareAddress([](const char*) { return true; });
}

std::optional<std::string> stringFromMD5(const std::optional<std::string>& text)
{
    // An empty text is treated like an absent one, so the hash of an empty string never becomes an
    // identifier.
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return platform::digest::hex(platform::digest::md5(*text));
}

std::optional<std::string> uniqueGlobalDeviceIdentifier() { return stringFromMD5(macaddress()); }

} // namespace tamblin::storage
