#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::cloud {

// Small text utilities the service client relies on.
class MiscUtils {
public:
    // The text between the first opening tag "<name>" (a tag with attributes
    // does not match) and the next closing tag "</name>" after it; none when
    // either is missing or the name is longer than 252 characters.
    static std::optional<std::string> GetXMLToken(std::string_view text, std::string_view name);

    // 1 when the text equals one of the list's entries ignoring case, else 0.
    static int StrInList(std::string_view text, std::initializer_list<std::string_view> list);

    // The version cut at ".", empty pieces skipped, each read as a decimal
    // integer (not a number: 0).
    static std::vector<long> SplitVersion(std::string_view version);
    // The first three numbers joined with ".".
    static std::string GetReducedVersion(std::string_view version);
    // Negative when own is older than required, 0 when equal over the
    // shorter length, positive when newer.
    static int CompareVersions(std::string_view own, std::string_view required);
    // 0 when a "ClientValidVersion" line of the rules asks for a newer
    // version than own (the comparison sign is not read), else 1.
    static int CompareVersionAgainstFile(std::string_view ownVersion, std::string_view rules);
};

} // namespace tamblin::cloud
