#pragma once

#include <string>
#include <utility>

namespace tamblin::platform {

// Stores the reason where the caller asked for one and answers false, so a
// failing step reads `return fail(error, "why")`.
inline bool fail(std::string* error, std::string reason)
{
    if (error != nullptr) {
        *error = std::move(reason);
    }
    return false;
}

} // namespace tamblin::platform
