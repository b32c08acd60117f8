#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace tamblin::engine {

// What one scan of a line produced, in the order of the directives.
struct ScanValues {
    int64_t ints[9] = {};
    float floats[3] = {};
    std::string_view words[2];
};

// Reads a line against a format with the conversions %d, %f and %s, the way
// sscanf does: each conversion skips leading white space, a white-space
// character in the format matches any run of white space, any other
// character must match itself. Answers how many conversions succeeded; the
// line "reads completely" when that equals the number of conversions.
// Written by hand because the OBJ files run to millions of lines.
int scanLine(std::string_view line, std::string_view format, ScanValues& values);

inline bool isScanSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Decimals as mesh files write them ("-0.123456"): digits making less than
// 2^24 with at most 10 of them after the point. Such a value v = d / 10^k
// is never a midpoint between two floats (it would need 25 significant
// bits), and no midpoint lies closer to it than 2^-48 of v; d times the
// double nearest 10^-k is within 2^-52 of v, so rounding that product to
// float gives exactly what a full parse gives, without a division's wait.
// Answers where the number ends, or nullptr for anything else (exponents,
// long mantissas, inf, nan), which a full parse must read.
inline const char* readShortDecimal(const char* at, const char* end, float& value)
{
    static constexpr double kTenths[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const bool negative = at != end && *at == '-';
    at += negative;
    // Wraps past 19 digits, which the checks below refuse anyway.
    uint64_t digits = 0;
    const char* integerStart = at;
    for (; at != end && isDigit(*at); ++at)
        digits = digits * 10 + uint64_t(*at - '0');
    const std::ptrdiff_t integerDigits = at - integerStart;
    std::ptrdiff_t fractionDigits = 0;
    if (at != end && *at == '.') {
        const char* fractionStart = ++at;
        for (; at != end && isDigit(*at); ++at)
            digits = digits * 10 + uint64_t(*at - '0');
        fractionDigits = at - fractionStart;
    }
    const std::ptrdiff_t allDigits = integerDigits + fractionDigits;
    if (allDigits == 0 || allDigits > 19 || fractionDigits > 10 || digits >= (uint64_t(1) << 24)
        || (at != end && (*at == 'e' || *at == 'E')))
        return nullptr;
    const auto magnitude = float(double(digits) * kTenths[fractionDigits]);
    value = negative ? -magnitude : magnitude;
    return at;
}

// The conversions of scanLine one at a time, for the readers of the lines
// that fill most of a large file: they know their format and read each line
// once. A failed read moves the cursor over white space at most.
class ScanCursor {
public:
    explicit ScanCursor(std::string_view text, size_t at = 0) : m_text(text), m_at(at) { }

    bool done() const { return m_at >= m_text.size(); }
    char peek() const { return m_text[m_at]; }
    size_t position() const { return m_at; }
    // Takes the next character when it is c (no white space skipped).
    bool accept(char c)
    {
        if (done() || peek() != c)
            return false;
        ++m_at;
        return true;
    }
    void skipSpace()
    {
        while (!done() && isScanSpace(peek()))
            ++m_at;
    }

    // %d: optional sign and at least one digit. Values beyond 64 bits
    // saturate (any caller treats them as out of range anyway).
    bool readInt(int64_t& value)
    {
        skipSpace();
        size_t at = m_at;
        const size_t size = m_text.size();
        bool negative = false;
        if (at < size && (m_text[at] == '-' || m_text[at] == '+'))
            negative = m_text[at++] == '-';
        if (at >= size || !isDigit(m_text[at]))
            return false;
        uint64_t magnitude = 0;
        // Eighteen digits cannot overflow; only longer numbers pay the check.
        const size_t quickEnd = std::min(size, at + 18);
        while (at < quickEnd && isDigit(m_text[at]))
            magnitude = magnitude * 10 + uint64_t(m_text[at++] - '0');
        constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max());
        while (at < size && isDigit(m_text[at])) {
            magnitude = magnitude * 10 + uint64_t(m_text[at++] - '0');
            if (magnitude > kLimit)
                magnitude = kLimit;
        }
        value = negative ? -int64_t(magnitude) : int64_t(magnitude);
        m_at = at;
        return true;
    }
    // %f
    bool readFloat(float& value);
    // %s
    bool readWord(std::string_view& word);

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    bool readFloatSlowly(float& value);

    std::string_view m_text;
    size_t m_at = 0;
};

} // namespace tamblin::engine
