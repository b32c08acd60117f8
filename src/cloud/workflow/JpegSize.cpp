/*
 * Reads the width and height a JPEG stream declares, without decoding it, by walking its marker
 * segments from the start-of-image marker to the first start-of-frame segment. Fill bytes and
 * markers without a length are stepped over, and every other segment is skipped by its big-endian
 * length word. Reaching end-of-image or start-of-scan first, meeting a byte that is no marker,
 * running out of bytes, or reading a zero size all give none.
 */
#include "cloud/workflow/JpegSize.h"

#include <cstdint>

namespace tamblin::cloud {

namespace {

unsigned byteAt(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

// Big-endian: the bytes 0x01 0xE0 give 480.
unsigned wordAt(std::string_view bytes, std::size_t at) { return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1); }

// Start-of-frame markers: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool isFrameHeader(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

std::optional<PixelSize> jpegSize(std::string_view bytes)
{
    if (bytes.size() < 4 || byteAt(bytes, 0) != 0xFF || byteAt(bytes, 1) != 0xD8) {
        return std::nullopt;
    }
    std::size_t at = 2;
    // Four bytes must remain so that both the marker and its length word can be read.
    while (at + 4 <= bytes.size()) {
        if (byteAt(bytes, at) != 0xFF) {
            return std::nullopt;
        }
        const unsigned marker = byteAt(bytes, at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) { // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) { // end of image, start of scan: no frame header came
            return std::nullopt;
        }
        // The length counts its own two bytes but not the marker's two.
        const unsigned length = wordAt(bytes, at + 2);
        if (length < 2) {
            return std::nullopt;
        }
        if (isFrameHeader(marker)) {
            // A frame header holds the precision at at+4, the height at at+5 and at+6, and the
            // width at at+7 and at+8, so nine bytes from the marker must exist.
            if (length < 7 || at + 9 > bytes.size()) {
                return std::nullopt;
            }
            // The height comes first in the stream, so the width is read from the later offset.
            PixelSize size{static_cast<int>(wordAt(bytes, at + 7)), static_cast<int>(wordAt(bytes, at + 5))};
            if (size.width == 0 || size.height == 0) {
                return std::nullopt;
            }
            return size;
        }
        // For example, an APP0 segment at 2 with length 16 moves the scan to 20, the next marker.
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace tamblin::cloud
