/*
 * Reads a whole file in binary through its stream buffer; an open or read failure gives no value,
 * while an empty file gives an empty string.
 */
#include "platform/FileContents.h"

#include <fstream>
#include <sstream>

namespace tamblin::platform {

std::optional<std::string> readFileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return content.str();
}

} // namespace tamblin::platform
