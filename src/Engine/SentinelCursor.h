#pragma once

#include "Engine/LineScan.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamblin::engine {

// ScanCursor's %d and %f for a line read where it lies in a block whose
// every line ends with "\n": the scan stops at that "\n" instead of checking
// the line's length at every character, so the line's end need not be
// looked for first. Digits are read eight at a time, so kPadding readable
// bytes must follow the block. Only the forms that fill large files are
// read here (no sign before an integer, at most nine digits; short
// decimals); anything else makes the cursor `unsure`, and the caller then
// reads the line again through ScanCursor. When it is not unsure, every
// answer and value is the one ScanCursor gives for the line up to its "\n"
// or first zero byte.
class SentinelCursor {
public:
    static constexpr size_t kPadding = 8;

    SentinelCursor(const char* at, const char* blockEnd) : m_at(at), m_blockEnd(blockEnd) { }

    bool unsure() const { return m_unsure; }
    // The start of the next line.
    const char* nextLine() const
    {
        return *m_at == '\n' ? m_at + 1 : static_cast<const char*>(std::memchr(m_at, '\n', size_t(m_blockEnd - m_at))) + 1;
    }

    bool accept(char c)
    {
        if (*m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool readInt(int64_t& value)
    {
        skipSpace();
        if (*m_at == '-' || *m_at == '+')
            return unsureOf();
        const uint64_t eight = load(m_at);
        const unsigned count = leadingDigits(eight);
        if (count == 0)
            return false;
        if (count == 8)
            return readLongInt(value);
        value = int64_t(digitsValue(eight, count));
        m_at += count;
        return true;
    }

    bool readFloat(float& value)
    {
        skipSpace();
        if (*m_at == '\n' || *m_at == '\0')
            return false;
        const bool negative = *m_at == '-';
        const char* at = m_at + negative;
        if (*m_at == '+' || (at[0] == '0' && (at[1] == 'x' || at[1] == 'X')))
            return unsureOf();
        // readShortDecimal's rule, with its digits read eight at a time.
        const uint64_t integerEight = load(at);
        const unsigned integerDigits = leadingDigits(integerEight);
        uint64_t digits = integerDigits ? digitsValue(integerEight, integerDigits) : 0;
        at += integerDigits;
        unsigned fractionDigits = 0;
        if (integerDigits < 8 && *at == '.') {
            const uint64_t fractionEight = load(++at);
            fractionDigits = leadingDigits(fractionEight);
            if (fractionDigits > 0 && fractionDigits < 8)
                digits = digits * kPowersOfTen[fractionDigits] + digitsValue(fractionEight, fractionDigits);
            at += fractionDigits;
        }
        if (integerDigits == 8 || fractionDigits == 8) {
            // Long numbers are rare: the plain reading decides.
            const char* stop = readShortDecimal(m_at, m_blockEnd, value);
            return stop ? (m_at = stop, true) : unsureOf();
        }
        if (integerDigits + fractionDigits == 0 || digits >= (uint64_t(1) << 24) || *at == 'e' || *at == 'E')
            return unsureOf();
        const auto magnitude = float(double(digits) * kTenths[fractionDigits]);
        value = negative ? -magnitude : magnitude;
        m_at = at;
        return true;
    }

private:
    static constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    static constexpr double kTenths[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static uint64_t load(const char* at)
    {
        uint64_t eight = 0;
        std::memcpy(&eight, at, sizeof eight);
        if constexpr (std::endian::native == std::endian::big)
            eight = __builtin_bswap64(eight);
        return eight;
    }
    // How many of the eight characters (first in the lowest byte) are
    // digits before the first that is not. A byte below '0' wraps to 0xD0
    // and up, a byte above '9' carries into bit 7 when 0x76 is added; what
    // the borrows and carries do to later bytes does not matter.
    static unsigned leadingDigits(uint64_t eight)
    {
        const uint64_t shifted = eight - 0x3030303030303030ULL;
        const uint64_t notDigit = (shifted | (shifted + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
        return notDigit ? unsigned(std::countr_zero(notDigit)) / 8 : 8;
    }
    // The value of the first `count` (1..7) digits: the rest is shifted out
    // and zero bytes come in below as leading zeros, then pairs, fours and
    // eights of digits are combined by three multiplications.
    static uint32_t digitsValue(uint64_t eight, unsigned count)
    {
        uint64_t v = (eight << (8 * (8 - count))) & 0x0F0F0F0F0F0F0F0FULL;
        v = (v * 2561) >> 8;
        v = ((v & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
        return uint32_t(((v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32);
    }

    bool readLongInt(int64_t& value)
    {
        const char* start = m_at;
        int64_t magnitude = 0;
        while (isDigit(*m_at) && m_at - start < 9)
            magnitude = magnitude * 10 + (*m_at++ - '0');
        if (isDigit(*m_at))
            return unsureOf();
        value = magnitude;
        return true;
    }
    // White space within the line: "\n" ends it.
    void skipSpace()
    {
        while (*m_at == ' ' || *m_at == '\t' || *m_at == '\r' || *m_at == '\v' || *m_at == '\f')
            ++m_at;
    }
    bool unsureOf()
    {
        m_unsure = true;
        return false;
    }

    const char* m_at;
    const char* m_blockEnd;
    bool m_unsure = false;
};

} // namespace tamblin::engine
