#include "cloud/SceneIdentifier.h"

#include "cloud/CurlFrontEnd.h"
#include "platform/Log.h"

#include <algorithm>

namespace tamblin::cloud {

bool isSceneIdentifier(std::string_view text)
{
    const auto letterOrDigit = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), letterOrDigit);
}

std::optional<std::string> scenePath(const std::string& identifier, const std::string& action)
{
    if (!isSceneIdentifier(identifier)) {
        if (identifier.empty()) {
            return std::nullopt; // no scene yet: nothing to say
        }
        // Quoted escaped: the refused text may hold anything.
        platform::log::warning("refused photo-scene identifier \"" + CurlFrontEnd::escape(identifier)
                               + "\": only letters and digits name a scene");
        return std::nullopt;
    }
    // Escaping changes nothing in a checked identifier; it keeps the path one
    // segment should the check ever be widened.
    return "photoscene/" + CurlFrontEnd::escape(identifier) + (action.empty() ? "" : "/" + action);
}

} // namespace tamblin::cloud
