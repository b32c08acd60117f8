#include "tracker/GrayConversion.h"

#include "tracker/VectorClones.h"

#include "platform/Work.h"

#include <cstddef>

#ifdef TAMBLIN_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace tamblin::tracker {

namespace {

void grayBaseline(const std::uint8_t* source, std::uint8_t* destination, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = source + 4 * i;
        // The weights sum to 256, so 255 * 256 still fits in 16 bits: the
        // whole sum stays in 16-bit lanes, which vectorise widely.
        const auto sum = static_cast<std::uint16_t>(77 * pixel[2] + 151 * pixel[1] + 28 * pixel[0]);
        destination[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

#ifdef TAMBLIN_AVX2_KERNELS
// Eight pixels' sums in the low bytes of eight 32-bit lanes. Byte
// multiply-adds take signed weights below 128, so green's 151 is split
// into 75 and 76: 28 B + 75 G and 76 G stay inside signed 16 bits, their
// sum 28 B + 151 G and then 77 R + 151 G + 28 B (at most 65280) are exact
// as unsigned 16-bit words.
__attribute__((target("avx2"))) __m256i grayEight(const std::uint8_t* pixels)
{
    const __m256i bgra = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i most = _mm256_maddubs_epi16(bgra, _mm256_set1_epi32(0x004d4b1c)); // (28, 75, 77, 0)
    const __m256i rest = _mm256_maddubs_epi16(bgra, _mm256_set1_epi32(0x00004c00)); // (0, 76, 0, 0)
    const __m256i pairs = _mm256_add_epi16(most, rest);
    const __m256i sums = _mm256_add_epi16(pairs, _mm256_srli_epi32(pairs, 16));
    return _mm256_and_si256(_mm256_srli_epi16(sums, 8), _mm256_set1_epi32(0xff));
}

// 32 pixels a step; the packs interleave the two 128-bit halves, and the
// final permutation puts the four-pixel groups back in order.
__attribute__((target("avx2"))) void grayAvx2(const std::uint8_t* source, std::uint8_t* destination, std::size_t count)
{
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const std::uint8_t* pixels = source + 4 * i;
        const __m256i low = _mm256_packus_epi32(grayEight(pixels), grayEight(pixels + 32));
        const __m256i high = _mm256_packus_epi32(grayEight(pixels + 64), grayEight(pixels + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i),
                            _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), order));
    }
    grayBaseline(source + 4 * i, destination + i, count - i);
}
#endif

} // namespace

void bgraToGray(const std::uint8_t* source, std::uint8_t* destination, int width, int rows)
{
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
    TAMBLIN_PICK_KERNEL(grayAvx2, grayBaseline)(source, destination, count);
}

namespace {

struct GrayJob {
    const std::uint8_t* bgra;
    std::uint8_t* grey;
    int width;
    int height;
};

} // namespace

void frameToGray(const std::uint8_t* bgra, std::uint8_t* grey, int width, int height)
{
    const GrayJob job{bgra, grey, width, height};
    // The lambda captures one reference, small enough for std::function's
    // inline storage: no allocation per frame.
    platform::work::parallelFor(0, 2, [&job](std::size_t half) {
        const int upperRows = job.height / 2;
        const int firstRow = half == 0 ? 0 : upperRows;
        const int rows = half == 0 ? upperRows : job.height - upperRows;
        const std::size_t offset = static_cast<std::size_t>(firstRow) * static_cast<std::size_t>(job.width);
        bgraToGray(job.bgra + 4 * offset, job.grey + offset, job.width, rows);
    });
}

} // namespace tamblin::tracker
