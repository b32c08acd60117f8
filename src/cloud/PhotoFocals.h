#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tamblin::cloud {

// Imported photos know their focal length (from EXIF); captures do not. The
// project folder then holds "focal" beside "metadata": line k is the focal
// sent with the k-th photo, in the service's millimetres on a 36 mm frame,
// or empty for the device's usual focal. A folder without the file sends
// the usual focal with every photo.
inline constexpr const char* kFocalFileName = "focal";

// The decimal text of a focal: at most two decimals, no trailing zeros.
std::string focalText(double focal);
// The file's content: one line per photo, "\n" after each.
std::string focalFileText(const std::vector<std::optional<double>>& focals);

} // namespace tamblin::cloud
