/*
 * Text helpers: a plain tag search over XML-like text, a case-insensitive list lookup, and
 * dotted-version parsing on which version reduction and comparison are built. The version-rules
 * check reads its line-based text through the same splitter that cuts versions at dots.
 */
#include "cloud/MiscUtils.h"

#include <cctype>

namespace tamblin::cloud {

namespace {
// GetXMLToken answers nothing for a longer name without searching the text.
constexpr std::size_t kMaxElementName = 252;
}

std::optional<std::string> MiscUtils::GetXMLToken(std::string_view text, std::string_view name)
{
    if (name.size() > kMaxElementName) {
        return std::nullopt;
    }
    std::string opening("<");
    opening.append(name).append(">");
    std::string closing("</");
    closing.append(name).append(">");
    const std::size_t open = text.find(opening);
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = open + opening.size();
    // The closing tag is searched for only after the opening one: for name "a", the text
    // "</a>x<a>y</a>" gives "y".
    const std::size_t close = text.find(closing, start);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text.substr(start, close - start));
}

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Each byte is cast to unsigned char before tolower, as tolower requires; only single-byte
        // case is folded.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Pieces of the text between any of the separators, empty pieces skipped.
std::vector<std::string_view> pieces(std::string_view text, std::string_view separators)
{
    std::vector<std::string_view> found;
    std::size_t start = 0;
    // The "<=" lets a last piece that runs to the text's end be taken; start then passes the size
    // and ends the loop. Example: "1..2" gives "1" and "2".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            found.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return found;
}

} // namespace

int MiscUtils::StrInList(std::string_view text, std::initializer_list<std::string_view> list)
{
    for (std::string_view item : list) {
        if (equalIgnoringCase(text, item)) {
            return 1;
        }
    }
    return 0;
}

std::vector<long> MiscUtils::SplitVersion(std::string_view version)
{
    std::vector<long> numbers;
    for (std::string_view token : pieces(version, ".")) {
        long value = 0;
        bool digits = true;
        for (const char c : token) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        // Example: "2.x1.05" gives 2, 0, 5; an empty version gives no numbers.
        numbers.push_back(digits ? value : 0);
    }
    return numbers;
}

std::string MiscUtils::GetReducedVersion(std::string_view version)
{
    const std::vector<long> numbers = SplitVersion(version);
    std::string reduced;
    for (std::size_t i = 0; i < numbers.size() && i < 3; ++i) {
        if (i > 0) {
            reduced += '.';
        }
        reduced += std::to_string(numbers[i]);
    }
    return reduced;
}

int MiscUtils::CompareVersions(std::string_view own, std::string_view required)
{
    const std::vector<long> a = SplitVersion(own);
    const std::vector<long> b = SplitVersion(required);
    // Only the common length is compared, so "2.1" against "2.1.5" gives 0.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

int MiscUtils::CompareVersionAgainstFile(std::string_view ownVersion, std::string_view rules)
{
    for (std::string_view line : pieces(rules, "\n")) {
        // Any of '<', '=' and '>' splits, so "ClientValidVersion>=3.2" yields the name and "3.2";
        // with spaces around the sign the first piece keeps a trailing space and does not match
        // the name.
        const std::vector<std::string_view> parts = pieces(line, "<=>");
        if (parts.size() >= 2 && parts[0] == "ClientValidVersion" && CompareVersions(ownVersion, parts[1]) < 0) {
            // The first line that asks for a newer version decides; later lines are not read.
            return 0;
        }
    }
    return 1;
}

} // namespace tamblin::cloud
