#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Decimal digits eight at a time, for the readers of the lines that fill
// large OBJ files (SentinelCursor, PlainLine).
namespace tamblin::engine::eight_digits {

// Eight characters, the first in the lowest byte.
inline uint64_t load(const char* at)
{
    uint64_t eight = 0;
    std::memcpy(&eight, at, sizeof eight);
    if constexpr (std::endian::native == std::endian::big)
        eight = __builtin_bswap64(eight);
    return eight;
}

// How many of the eight characters are digits before the first that is
// not. A byte below '0' wraps to 0xD0 and up, a byte above '9' carries into
// bit 7 when 0x76 is added; what the borrows and carries do to later bytes
// does not matter.
inline unsigned leadingDigits(uint64_t eight)
{
    const uint64_t shifted = eight - 0x3030303030303030ULL;
    const uint64_t notDigit = (shifted | (shifted + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
    return notDigit ? unsigned(std::countr_zero(notDigit)) / 8 : 8;
}

// The value of the first `count` (1..7) digits: the rest is shifted out and
// zero bytes come in below as leading zeros, then pairs, fours and eights of
// digits are combined by three multiplications.
inline uint32_t value(uint64_t eight, unsigned count)
{
    uint64_t v = (eight << (8 * (8 - count))) & 0x0F0F0F0F0F0F0F0FULL;
    v = (v * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
    return uint32_t(((v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32);
}

inline constexpr uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// A short decimal's float: its digits (below 2^24) over ten to the number of
// fraction digits (0..7), as "%f" rounds it.
inline float decimal(uint64_t digits, unsigned fractionDigits, bool negative)
{
    constexpr double kTenths[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
    const auto magnitude = float(double(digits) * kTenths[fractionDigits]);
    return negative ? -magnitude : magnitude;
}

} // namespace tamblin::engine::eight_digits
