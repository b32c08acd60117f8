#pragma once

#include "platform/Mail.h"

#include <string>

namespace tamblin::engine {

// The mail that carries a scene package: subject "My Korvex project", our
// invitation as its HTML body with the scene's link, and the package as
// "<project>.3dp" of type "application/3dp".
platform::MailMessage sceneMail(const std::string& projectName, const std::string& package, const std::string& sceneLink);

} // namespace tamblin::engine
