#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamblin::cloud {

// Small text utilities the service client relies on.
class MiscUtils {
public:
    // The text between the first opening tag "<name>" (a tag with attributes
    // does not match) and the next closing tag "</name>" after it; none when
    // either is missing or the name is longer than 252 characters.
    static std::optional<std::string> GetXMLToken(std::string_view text, std::string_view name);
};

} // namespace tamblin::cloud
