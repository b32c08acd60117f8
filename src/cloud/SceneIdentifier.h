#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamblin::cloud {

// Photo-scene identifiers come from outside (the service's answers, mailed
// packages, push payloads, files in a project folder) and go into signed
// request paths. Only the form the service gives is taken: 1 to 64 ASCII
// letters and digits. Anything else ("PS12/cancel", "../x", "") could name
// another command or leave the API.
bool isSceneIdentifier(std::string_view text);

// "photoscene/<id>" or "photoscene/<id>/<action>", the identifier escaped;
// nothing (and a warning in the log) when it is not an identifier.
std::optional<std::string> scenePath(const std::string& identifier, const std::string& action = "");

} // namespace tamblin::cloud
