#include "Engine/LineScan.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace tamblin::engine {
namespace {

struct Cursor {
    std::string_view text;
    size_t at = 0;

    bool done() const { return at >= text.size(); }
    char peek() const { return text[at]; }
    void skipSpace()
    {
        while (!done() && isScanSpace(peek()))
            ++at;
    }
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// %d: optional sign and at least one digit. Values beyond 64 bits saturate
// (any caller treats them as out of range anyway).
bool scanInt(Cursor& cursor, int64_t& value)
{
    cursor.skipSpace();
    size_t at = cursor.at;
    bool negative = false;
    if (at < cursor.text.size() && (cursor.text[at] == '-' || cursor.text[at] == '+'))
        negative = cursor.text[at++] == '-';
    if (at >= cursor.text.size() || !isDigit(cursor.text[at]))
        return false;
    uint64_t magnitude = 0;
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max());
    while (at < cursor.text.size() && isDigit(cursor.text[at])) {
        magnitude = magnitude * 10 + uint64_t(cursor.text[at++] - '0');
        if (magnitude > kLimit)
            magnitude = kLimit;
    }
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    cursor.at = at;
    return true;
}

// Hexadecimal and out-of-range numbers are rare; strtof reads them exactly
// as sscanf would.
bool scanFloatSlowly(Cursor& cursor, float& value)
{
    const size_t length = std::min<size_t>(cursor.text.size() - cursor.at, 128);
    const std::string copy(cursor.text.substr(cursor.at, length));
    char* end = nullptr;
    value = std::strtof(copy.c_str(), &end);
    if (end == copy.c_str())
        return false;
    cursor.at += size_t(end - copy.c_str());
    return true;
}

bool scanFloat(Cursor& cursor, float& value)
{
    cursor.skipSpace();
    if (cursor.done())
        return false;
    const char* begin = cursor.text.data() + cursor.at;
    const char* end = cursor.text.data() + cursor.text.size();
    const char* digits = begin;
    if (*digits == '+') {
        ++digits;
        if (digits == end || *digits == '-' || *digits == '+')
            return false;
    }
    const char* afterSign = (digits != end && *digits == '-') ? digits + 1 : digits;
    if (end - afterSign > 1 && afterSign[0] == '0' && (afterSign[1] == 'x' || afterSign[1] == 'X'))
        return scanFloatSlowly(cursor, value);
    const auto [stop, error] = std::from_chars(digits, end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        return scanFloatSlowly(cursor, value);
    if (error != std::errc())
        return false;
    cursor.at = size_t(stop - cursor.text.data());
    return true;
}

bool scanWord(Cursor& cursor, std::string_view& word)
{
    cursor.skipSpace();
    const size_t begin = cursor.at;
    while (!cursor.done() && !isScanSpace(cursor.peek()))
        ++cursor.at;
    word = cursor.text.substr(begin, cursor.at - begin);
    return !word.empty();
}

} // namespace

int scanLine(std::string_view line, std::string_view format, ScanValues& values)
{
    Cursor cursor{line};
    int conversions = 0, ints = 0, floats = 0, words = 0;
    for (size_t f = 0; f < format.size(); ++f) {
        const char directive = format[f];
        if (isScanSpace(directive)) {
            cursor.skipSpace();
            continue;
        }
        if (directive != '%' || f + 1 == format.size()) {
            if (cursor.done() || cursor.peek() != directive)
                return conversions;
            ++cursor.at;
            continue;
        }
        bool read = false;
        switch (format[++f]) {
        case 'd':
            read = ints < 9 && scanInt(cursor, values.ints[ints++]);
            break;
        case 'f':
            read = floats < 3 && scanFloat(cursor, values.floats[floats++]);
            break;
        case 's':
            read = words < 2 && scanWord(cursor, values.words[words++]);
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
