#pragma once

#include <optional>
#include <string>

namespace tamblin::browser {

// The page the info sheet's "Support" opens when no address is set: what a
// person needs to help themselves or to ask for help (version, where the
// projects and the user data are, the commands that report on them),
// written as "support.html" into the folder. Answers its path, or none with
// the reason.
std::optional<std::string> writeSupportPage(const std::string& folder, const std::string& version, const std::string& dataFolder,
                                            std::string* error);

} // namespace tamblin::browser
