/*
 * Focal lengths become text with at most two decimals and no trailing zeros, one line per photo in
 * the focal file.
 */
#include "cloud/PhotoFocals.h"

#include <cstdio>

namespace tamblin::cloud {

std::string focalText(double focal)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", focal);
    std::string result = text;
    // Example: 35.50 gives "35.5", and 50.00 gives "50".
    while (!result.empty() && result.back() == '0') {
        result.pop_back();
    }
    if (!result.empty() && result.back() == '.') {
        result.pop_back();
    }
    return result;
}

std::string focalFileText(const std::vector<std::optional<double>>& focals)
{
    std::string text;
    for (const auto& focal : focals) {
        // An unknown focal leaves an empty line, keeping line k aligned with photo k.
        text += (focal ? focalText(*focal) : std::string()) + "\n";
    }
    return text;
}

} // namespace tamblin::cloud
