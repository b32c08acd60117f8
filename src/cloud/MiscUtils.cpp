#include "cloud/MiscUtils.h"

namespace tamblin::cloud {

namespace {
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
    const std::size_t close = text.find(closing, start);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text.substr(start, close - start));
}

} // namespace tamblin::cloud
