#pragma once

#include <string_view>

namespace tamblin::platform {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogate
// halves, nothing above U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view bytes);

} // namespace tamblin::platform
