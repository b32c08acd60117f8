/*
 * The out-of-line conversions of ScanCursor, and scanLine, which walks a format one directive at a
 * time and drives a cursor over the line. A float first tries the short-decimal path, then
 * from_chars, and goes to strtof on a copy for hexadecimal or out-of-range text. scanLine puts its
 * results into the fixed slots of ScanValues in directive order and stops at the first directive
 * that does not match, fails or has no slot left.
 */
#include "Engine/LineScan.h"

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace tamblin::engine {

// Hexadecimal and out-of-range numbers are rare; strtof reads them exactly
// as sscanf would.
bool ScanCursor::readFloatSlowly(float& value)
{
    // strtof needs a zero-terminated string and the view has none, so at most 128 characters are
    // copied; a longer number is read only up to that cut.
    const size_t length = std::min<size_t>(m_text.size() - m_at, 128);
    const std::string copy(m_text.substr(m_at, length));
    char* end = nullptr;
    value = std::strtof(copy.c_str(), &end);
    if (end == copy.c_str())
        return false;
    m_at += size_t(end - copy.c_str());
    return true;
}

bool ScanCursor::readFloat(float& value)
{
    skipSpace();
    if (done())
        return false;
    const char* begin = m_text.data() + m_at;
    const char* end = m_text.data() + m_text.size();
    const char* digits = begin;
    // Neither readShortDecimal nor from_chars accepts a leading '+', so it is stepped over here;
    // "+-" and "++" are refused as sscanf refuses them.
    if (*digits == '+') {
        ++digits;
        if (digits == end || *digits == '-' || *digits == '+')
            return false;
    }
    const char* afterSign = (digits != end && *digits == '-') ? digits + 1 : digits;
    // from_chars in general format would read only the "0" of "0x1p3", so hexadecimal goes to
    // strtof.
    if (end - afterSign > 1 && afterSign[0] == '0' && (afterSign[1] == 'x' || afterSign[1] == 'X'))
        return readFloatSlowly(value);
    // "-0.25" gives digits 25 with 2 fraction digits, 25 * 0.01 = -0.25, and the cursor moves past
    // the "5".
    if (const char* stop = readShortDecimal(digits, end, value)) {
        m_at = size_t(stop - m_text.data());
        return true;
    }
    const auto [stop, error] = std::from_chars(digits, end, value, std::chars_format::general);
    // sscanf reads an out-of-range number as infinity or zero rather than failing, and strtof does
    // the same.
    if (error == std::errc::result_out_of_range)
        return readFloatSlowly(value);
    if (error != std::errc())
        return false;
    m_at = size_t(stop - m_text.data());
    return true;
}

bool ScanCursor::readWord(std::string_view& word)
{
    skipSpace();
    const size_t begin = m_at;
    while (!done() && !isScanSpace(peek()))
        ++m_at;
    // At the end of the line or before white space only, the word is empty and the read fails.
    word = m_text.substr(begin, m_at - begin);
    return !word.empty();
}

int scanLine(std::string_view line, std::string_view format, ScanValues& values)
{
    ScanCursor cursor(line);
    int conversions = 0, ints = 0, floats = 0, words = 0;
    for (size_t f = 0; f < format.size(); ++f) {
        const char directive = format[f];
        if (isScanSpace(directive)) {
            // A white-space directive also matches no white space at all.
            cursor.skipSpace();
            continue;
        }
        // A '%' at the very end of the format is matched as an ordinary character.
        if (directive != '%' || f + 1 == format.size()) {
            if (!cursor.accept(directive))
                return conversions;
            continue;
        }
        bool read = false;
        switch (format[++f]) {
        case 'd':
            // Past 9 ints (3 floats, 2 words) the directive fails like an unmatched one; "f %d %d
            // %d" on "f 1 2" answers 2.
            read = ints < 9 && cursor.readInt(values.ints[ints++]);
            break;
        case 'f':
            read = floats < 3 && cursor.readFloat(values.floats[floats++]);
            break;
        case 's':
            read = words < 2 && cursor.readWord(values.words[words++]);
            break;
        default:
            return conversions;
        }
        if (!read)
            return conversions;
        ++conversions;
    }
    return conversions;
}

} // namespace tamblin::engine
