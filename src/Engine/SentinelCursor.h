#pragma once

#include "Engine/EightDigits.h"
#include "Engine/LineScan.h"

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
        const uint64_t eight = eight_digits::load(m_at);
        const unsigned count = eight_digits::leadingDigits(eight);
        if (count == 0)
            return false;
        if (count == 8)
            return readLongInt(value);
        value = int64_t(eight_digits::value(eight, count));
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
        const uint64_t integerEight = eight_digits::load(at);
        const unsigned integerDigits = eight_digits::leadingDigits(integerEight);
        uint64_t digits = integerDigits ? eight_digits::value(integerEight, integerDigits) : 0;
        at += integerDigits;
        unsigned fractionDigits = 0;
        if (integerDigits < 8 && *at == '.') {
            const uint64_t fractionEight = eight_digits::load(++at);
            fractionDigits = eight_digits::leadingDigits(fractionEight);
            if (fractionDigits > 0 && fractionDigits < 8)
                digits = digits * eight_digits::kPowersOfTen[fractionDigits] + eight_digits::value(fractionEight, fractionDigits);
            at += fractionDigits;
        }
        if (integerDigits == 8 || fractionDigits == 8) {
            // Long numbers are rare: the plain reading decides.
            const char* stop = readShortDecimal(m_at, m_blockEnd, value);
            return stop ? (m_at = stop, true) : unsureOf();
        }
        if (integerDigits + fractionDigits == 0 || digits >= (uint64_t(1) << 24) || *at == 'e' || *at == 'E')
            return unsureOf();
        value = eight_digits::decimal(digits, fractionDigits, negative);
        m_at = at;
        return true;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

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
