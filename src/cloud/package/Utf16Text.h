#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tamblin::cloud {

// Reads a whole file as UTF-16 little-endian text and answers it as UTF-8.
// None when the file cannot be read, is larger than maxBytes, or has an odd
// byte count. Unpaired surrogates become U+FFFD.
std::optional<std::string> readUtf16LittleEndian(const std::string& path, std::uintmax_t maxBytes);

} // namespace tamblin::cloud
