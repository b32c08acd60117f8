#include "tracker/PatchCorrelation.h"

#include "tracker/VectorClones.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#ifdef TAMBLIN_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace tamblin::tracker {

namespace {

// Sums of grey levels are exact in integers (a 21x21 window of squares
// stays below 2^25), so the correlation is formed from exact sums and only
// its last few operations are rounded.
struct Window {
    const std::uint8_t* image;
    int stride;
    int left;
    int top;
    int width;
    int height;
    double mean;
    double variance;

    int pixelCount() const { return width * height; }
    const std::uint8_t* row(int y) const
    {
        return image + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(left);
    }
};

Window placeWindow(const std::uint8_t* image, int w, int h, float x, float y, int half)
{
    const int cx = static_cast<int>(std::floor(x + 0.5f));
    const int cy = static_cast<int>(std::floor(y + 0.5f));
    const int left = std::max(cx - half, 0);
    const int right = std::min(cx + half + 1, w - 1);
    const int top = std::max(cy - half, 0);
    const int bottom = std::min(cy + half + 1, h - 1);
    return Window{image, w, left, top, std::max(0, right - left), std::max(0, bottom - top), 0.0, 0.0};
}

void setMoments(Window& window, std::int64_t sum, std::int64_t sumSquares)
{
    const auto n = static_cast<double>(window.pixelCount());
    window.mean = static_cast<double>(sum) / n;
    window.variance = static_cast<double>(sumSquares) / n - window.mean * window.mean;
}

void measure(Window& window)
{
    std::int64_t sum = 0;
    std::int64_t sumSquares = 0;
    for (int j = 0; j < window.height; ++j) {
        const std::uint8_t* row = window.row(j);
        std::int32_t rowSum = 0;
        std::int32_t rowSquares = 0;
        for (int i = 0; i < window.width; ++i) {
            rowSum += row[i];
            rowSquares += row[i] * row[i];
        }
        sum += rowSum;
        sumSquares += rowSquares;
    }
    setMoments(window, sum, sumSquares);
}

// Sums over the common extent of two windows (both aligned at their top
// left corners), and of the windows themselves when they have the same size
// (then the common extent is each whole window, and one pass serves).
struct CrossSums {
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t ab = 0;
    std::int64_t aa = 0;
    std::int64_t bb = 0;
};

CrossSums crossSumsBaseline(const Window& a, const Window& b, int width, int height)
{
    CrossSums sums;
    for (int j = 0; j < height; ++j) {
        const std::uint8_t* rowA = a.row(j);
        const std::uint8_t* rowB = b.row(j);
        std::int32_t inRowA = 0;
        std::int32_t inRowB = 0;
        std::int32_t inRowAB = 0;
        std::int32_t inRowAA = 0;
        std::int32_t inRowBB = 0;
        for (int i = 0; i < width; ++i) {
            inRowA += rowA[i];
            inRowB += rowB[i];
            inRowAB += rowA[i] * rowB[i];
            inRowAA += rowA[i] * rowA[i];
            inRowBB += rowB[i] * rowB[i];
        }
        sums.a += inRowA;
        sums.b += inRowB;
        sums.ab += inRowAB;
        sums.aa += inRowAA;
        sums.bb += inRowBB;
    }
    return sums;
}

#ifdef TAMBLIN_AVX2_KERNELS
// Rows of up to 32 pixels as one vector each: 32 bytes are read from every
// row start (the caller makes sure they lie inside the images) and those
// past the common width are masked off. Integer sums are exact in any
// order, so the result equals the baseline's.
constexpr int kVectorRow = 32;

__attribute__((target("avx2"))) std::int64_t sumLanes(__m256i lanes)
{
    alignas(32) std::array<std::int64_t, 4> parts{};
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts.data()), lanes);
    return parts[0] + parts[1] + parts[2] + parts[3];
}

__attribute__((target("avx2"))) std::int64_t sumLanes32(__m256i lanes)
{
    return sumLanes(_mm256_add_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(lanes)),
                                     _mm256_cvtepu32_epi64(_mm256_extracti128_si256(lanes, 1))));
}

__attribute__((target("avx2"))) CrossSums crossSumsAvx2(const Window& a, const Window& b, int width, int height)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(width)),
                                           _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                            20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31));
    __m256i sumA = zero;
    __m256i sumB = zero;
    __m256i sumAB = zero;
    __m256i sumAA = zero;
    __m256i sumBB = zero;
    for (int j = 0; j < height; ++j) {
        const __m256i rowA = _mm256_and_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.row(j))));
        const __m256i rowB = _mm256_and_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.row(j))));
        sumA = _mm256_add_epi64(sumA, _mm256_sad_epu8(rowA, zero));
        sumB = _mm256_add_epi64(sumB, _mm256_sad_epu8(rowB, zero));
        const __m256i lowA = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(rowA));
        const __m256i highA = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(rowA, 1));
        const __m256i lowB = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(rowB));
        const __m256i highB = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(rowB, 1));
        // Each 32-bit lane takes four products a row, at most 21 rows of
        // 4 * 255^2: far inside 32 bits.
        sumAB = _mm256_add_epi32(sumAB, _mm256_add_epi32(_mm256_madd_epi16(lowA, lowB), _mm256_madd_epi16(highA, highB)));
        sumAA = _mm256_add_epi32(sumAA, _mm256_add_epi32(_mm256_madd_epi16(lowA, lowA), _mm256_madd_epi16(highA, highA)));
        sumBB = _mm256_add_epi32(sumBB, _mm256_add_epi32(_mm256_madd_epi16(lowB, lowB), _mm256_madd_epi16(highB, highB)));
    }
    return CrossSums{sumLanes(sumA), sumLanes(sumB), sumLanes32(sumAB), sumLanes32(sumAA), sumLanes32(sumBB)};
}
#endif

// Whether 32 bytes from the start of each of the window's rows lie inside
// its image of `rows` rows.
bool rowsReadable(const Window& window, int height, int rows)
{
    const std::size_t lastRowStart = static_cast<std::size_t>(window.top + height - 1) * static_cast<std::size_t>(window.stride)
        + static_cast<std::size_t>(window.left);
    return lastRowStart + 32 <= static_cast<std::size_t>(window.stride) * static_cast<std::size_t>(rows);
}

CrossSums crossSums(const Window& a, int rowsA, const Window& b, int rowsB, int width, int height)
{
#ifdef TAMBLIN_AVX2_KERNELS
    if (cpuHasAvx2() && width <= kVectorRow && rowsReadable(a, height, rowsA) && rowsReadable(b, height, rowsB)) {
        return crossSumsAvx2(a, b, width, height);
    }
#endif
    return crossSumsBaseline(a, b, width, height);
}

} // namespace

float patchCorrelation(const std::uint8_t* imageA, int wA, int hA, const std::uint8_t* imageB, int wB, int hB, float xa, float ya,
                       float xb, float yb, int window)
{
    const int half = window / 2;
    Window a = placeWindow(imageA, wA, hA, xa, ya, half);
    Window b = placeWindow(imageB, wB, hB, xb, yb, half);
    if (a.pixelCount() == 0 || b.pixelCount() == 0) {
        return 0.0f;
    }
    const int width = std::min(a.width, b.width);
    const int height = std::min(a.height, b.height);
    const CrossSums sums = crossSums(a, hA, b, hB, width, height);
    if (a.width == b.width && a.height == b.height) {
        setMoments(a, sums.a, sums.aa);
        setMoments(b, sums.b, sums.bb);
    } else {
        measure(a);
        measure(b);
    }
    const double normaliser = std::sqrt(a.variance * a.pixelCount() * b.variance * b.pixelCount());
    if (!(normaliser > 0.0)) {
        return 0.0f;
    }
    // Over the common extent, sum (a - meanA)(b - meanB) = sum ab
    // - meanB sum a - meanA sum b + n meanA meanB, each sum exact.
    const double n = static_cast<double>(width) * height;
    const double sum = static_cast<double>(sums.ab) - b.mean * static_cast<double>(sums.a) - a.mean * static_cast<double>(sums.b)
        + n * a.mean * b.mean;
    return static_cast<float>(sum / normaliser);
}

} // namespace tamblin::tracker
