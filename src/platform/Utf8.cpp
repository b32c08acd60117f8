/*
 * Walks the bytes one sequence at a time. An ASCII byte steps by one; a lead byte fixes the
 * sequence length and the range its second byte must fall in, and any later bytes must be plain
 * continuation bytes. The first bad byte or a cut-short tail answers false, and an empty view
 * answers true.
 */
#include "platform/Utf8.h"

#include <cstddef>

namespace tamblin::platform {

bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The sequence length and the range its second byte must fall in,
        // which is what rules out overlong forms, surrogates and values
        // past U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // This is checked before any index is read, so a lead byte near the end cannot read past
        // the view; for example a lone 0xE2 as the last byte fails here.
        if (bytes.size() - i < length) {
            return false;
        }
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < low || second > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace tamblin::platform
