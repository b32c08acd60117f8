#pragma once

#include <optional>
#include <string>

namespace tamblin::app {

// A scene package the user opens (`tamblin open`, a drop, the menu) arrives
// as mail does: copied into the documents' "Inbox" under its own name (made
// unique when taken). Answers the inbox path, or none with the reason: not a
// ".3dp" file, unreadable, or the inbox not writable.
std::optional<std::string> deliverToInbox(const std::string& path, std::string* error);

} // namespace tamblin::app
