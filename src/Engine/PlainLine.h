#pragma once

#include "Engine/EightDigits.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace tamblin::engine {

// The "v", "vt", "vn" and "f" lines in the one form that fills large files,
// taken apart in one look at the line's bytes (SSE2 compares): each number's
// place is known before any is read, so the numbers are worked out side by
// side, where reading them one after the other makes each wait for the end
// of the one before. Every answer and value is the one SentinelCursor (and
// so the line's format) gives; any other line is left to the cursor.
class PlainLine {
public:
    // Bytes that must be readable from the line's first space on, whatever
    // the line's length: 64 are looked at (32 for a number line), and a
    // number's digits are loaded eight at a time from within them.
    static constexpr size_t kWindow = 64 + 8;

    // A number line: a single space before each number, each "d.d" with an
    // optional "-" and seven digits at most, the line ending right after the
    // last, 31 bytes at most from `at`, the space after the keyword. Answers
    // the start of the next line having read kCount numbers into `values`
    // (none are written when kWantValues is false: the line is only
    // checked), or nullptr, `values` then holding nothing dependable.
    template <int kCount, bool kWantValues> static const char* readNumbers(const char* at, float* values)
    {
        const Masks<uint32_t> m = classifyLine<uint32_t>(at);
        if (m.end < 0)
            return nullptr;
        const int end = m.end;
        const uint32_t spaces = m.space;
        const uint32_t dots = m.dot;
        const uint32_t minuses = m.minus;
        // Nothing but these characters; a space first and never two in a
        // row; "-" only right after a space; a digit on each side of every
        // ".", and as many "." as numbers.
        if ((m.line & ~(spaces | dots | minuses | m.digit)) != 0 || (spaces & 1) == 0 || (spaces & (spaces << 1)) != 0
            || (minuses & ~(spaces << 1)) != 0 || ((dots >> 1) & ~m.digit) != 0 || ((dots << 1) & ~m.digit) != 0
            || !hasBits(spaces, kCount) || !hasBits(dots, kCount) || (m.digit & (uint32_t(1) << (end - 1))) == 0)
            return nullptr;
        uint32_t starts = spaces;
        uint32_t dotsLeft = dots;
        for (int k = 0; k < kCount; ++k) {
            const int space = std::countr_zero(starts);
            starts &= starts - 1;
            const int dot = std::countr_zero(dotsLeft);
            dotsLeft &= dotsLeft - 1;
            const int next = starts ? std::countr_zero(starts) : end;
            // The number's "." must lie between its space and the next.
            if (dot < space || dot > next)
                return nullptr;
            const int negative = int((minuses >> (space + 1)) & 1);
            const int integerDigits = dot - space - 1 - negative;
            const int fractionDigits = next - dot - 1;
            if (integerDigits + fractionDigits > 7)
                return nullptr;
            // A digit either side of the ".": both counts are 1 at least.
            if constexpr (kWantValues) {
                using namespace eight_digits;
                const uint64_t digits
                    = uint64_t(value(load(at + dot - integerDigits), unsigned(integerDigits))) * kPowersOfTen[fractionDigits]
                    + value(load(at + dot + 1), unsigned(fractionDigits));
                values[k] = decimal(digits, unsigned(fractionDigits), negative != 0);
            }
        }
        return at + end + 1;
    }

    // A face line: three vertices of one form ("a", "a/b", "a//c" or
    // "a/b/c"), a single space before each, numbers of one to seven digits,
    // the line ending right after the last, 63 bytes at most from `at`, the
    // space after "f".
    // Answers the start of the next line having stored the three vertex
    // numbers (0-based) in `face`, or nullptr.
    static const char* readFace(const char* at, int32_t* face)
    {
        const Masks<uint64_t> m = classifyLine<uint64_t>(at);
        if (m.end < 0)
            return nullptr;
        const int end = m.end;
        const uint64_t spaces = m.space;
        const uint64_t slashes = m.slash;
        const uint64_t digits = m.digit;
        // Nothing but these characters; a space first and never two in a
        // row; a digit first and last in every vertex; no number of eight
        // digits or more.
        uint64_t longRun = digits;
        for (int k = 1; k < 8; ++k)
            longRun &= digits >> k;
        if ((m.line & ~(spaces | slashes | digits)) != 0 || (spaces & 1) == 0 || (spaces & (spaces << 1)) != 0
            || (slashes & (spaces << 1)) != 0 || ((spaces >> 1) & ~digits) != 0 || (digits & (uint64_t(1) << (end - 1))) == 0
            || !hasBits(spaces, 3) || longRun != 0)
            return nullptr;
        uint64_t starts = spaces;
        int form = 0;
        for (int k = 0; k < 3; ++k) {
            const int space = std::countr_zero(starts);
            starts &= starts - 1;
            const int next = starts ? std::countr_zero(starts) : end;
            const uint64_t vertex = ((uint64_t(1) << next) - 1) & ~((uint64_t(2) << space) - 1);
            // The form: no "/", one, two apart, or two together.
            const uint64_t vertexSlashes = slashes & vertex;
            const uint64_t second = vertexSlashes & (vertexSlashes - 1);
            if ((second & (second - 1)) != 0)
                return nullptr;
            const int vertexForm = vertexSlashes == 0 ? 0 : second == 0 ? 1 : (vertexSlashes & (vertexSlashes << 1)) ? 3 : 2;
            if (k == 0)
                form = vertexForm;
            else if (vertexForm != form)
                return nullptr;
            const int positionDigits = std::countr_zero(~(digits >> (space + 1)));
            face[k] = int32_t(eight_digits::value(eight_digits::load(at + space + 1), unsigned(positionDigits))) - 1;
        }
        return at + end + 1;
    }

private:
    // Which bytes of the line are which character, as bits (the first byte
    // lowest); `line` has a bit for each byte before the line's "\n", and
    // `end` is where that lies, -1 when the line is longer than the mask.
    template <class Mask> struct Masks {
        Mask space, dot, minus, slash, digit, line;
        int end;
    };

    template <class Mask> static Masks<Mask> classifyLine(const char* at)
    {
        Masks<Mask> m{};
        Mask newline = 0;
        for (size_t piece = 0; piece < sizeof(Mask) / 2; ++piece) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * piece));
            const auto equal = [&](char c) {
                return Mask(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))))) << (16 * piece);
            };
            // Signed bytes: anything from 0x80 up is below '0'.
            const __m128i digit
                = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
            m.space |= equal(' ');
            m.dot |= equal('.');
            m.minus |= equal('-');
            m.slash |= equal('/');
            m.digit |= Mask(uint32_t(_mm_movemask_epi8(digit))) << (16 * piece);
            newline |= equal('\n');
        }
        if (newline == 0) {
            m.end = -1;
            return m;
        }
        m.end = std::countr_zero(newline);
        m.line = (Mask(1) << m.end) - 1;
        m.space &= m.line;
        m.dot &= m.line;
        m.minus &= m.line;
        m.slash &= m.line;
        m.digit &= m.line;
        return m;
    }

    // Whether exactly `count` (1 to 3) bits are set; without a population
    // count, which the baseline instruction set lacks.
    template <class Mask> static bool hasBits(Mask bits, int count)
    {
        for (int k = 1; k < count; ++k)
            bits &= bits - 1;
        return bits != 0 && (bits & (bits - 1)) == 0;
    }
};

} // namespace tamblin::engine
