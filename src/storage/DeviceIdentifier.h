#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tamblin::storage {

// The hardware address of the identifying network interface as
// "%02X:%02X:%02X:%02X:%02X:%02X"; absent when there is none. The interface
// is the device.networkInterface setting, else the first non-loopback
// interface with a six-byte hardware address.
std::optional<std::string> macaddress();
// The same for a named interface.
std::optional<std::string> macaddressOf(const std::string& interfaceName);
std::string formatHardwareAddress(const std::array<std::uint8_t, 6>& bytes);

// MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits; absent
// for an absent or empty text.
std::optional<std::string> stringFromMD5(const std::optional<std::string>& text);

// The device identifier sent to the photo-scene service: stringFromMD5 of
// macaddress().
std::optional<std::string> uniqueGlobalDeviceIdentifier();

} // namespace tamblin::storage
