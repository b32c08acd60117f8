#pragma once

#include <optional>
#include <string>

namespace tamblin::platform {

// The whole content of a file, or none when it cannot be opened or read.
std::optional<std::string> readFileContents(const std::string& path);

} // namespace tamblin::platform
