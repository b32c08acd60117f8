#pragma once

#include <optional>
#include <string_view>

namespace tamblin::cloud {

struct PixelSize {
    int width = 0;
    int height = 0;
};

// The size a JPEG stream declares in its frame header, read without decoding
// the image; none when the bytes are no JPEG or end before the frame header.
std::optional<PixelSize> jpegSize(std::string_view bytes);

} // namespace tamblin::cloud
