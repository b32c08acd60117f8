/*
 * Bilinearly samples an 8-bit grey image for template alignment: a 10x10 block at one sub-pixel
 * shift from whole pixels, or an 8x8 grid turned by (c, s) around a centre. Each public function
 * hands its arguments to one of two kernels chosen by TAMBLIN_PICK_KERNEL, AVX2 or portable. Both
 * compute upper = p00 + fx (p01 - p00), lower likewise, then upper + fy (lower - upper), in that
 * order and without fused multiply-adds. No kernel checks bounds: the caller keeps every
 * neighbourhood inside the image.
 */
#include "tracker/TemplateSampling.h"

#include "tracker/VectorClones.h"

#include <bit>
#include <cstddef>
#include <cstring>

#ifdef TAMBLIN_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace tamblin::tracker {

namespace {

// The grid spans offsets -4..3 on each axis; the block is two samples wider, so each block row
// reads kBlockSide + 1 = 11 pixels from two image rows.
constexpr int kGridSide = 8;
constexpr int kGridLow = -kGridSide / 2;
constexpr int kBlockSide = kGridSide + 2;

using Float8 = float __attribute__((vector_size(32)));
using Int8 = std::int32_t __attribute__((vector_size(32)));

// Lane k holds dx = k - 4, the same value as kGridLow + k.
constexpr Float8 kOffsets{-4.0f, -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f};

// Widened before multiplying, so row * side is formed in ptrdiff_t rather than int.
std::ptrdiff_t rowStart(int row, int side) { return static_cast<std::ptrdiff_t>(row) * side; }

// One fx and one fy serve all 100 samples, so the weights are fixed and only the pixels vary.
// Example: fx = 0.25, row0[i] = 100, row0[i + 1] = 140 gives upper = 110.
void blockBaseline(const std::uint8_t* image, int width, int left, int top, float fx, float fy, float* out)
{
    for (int j = 0; j < kBlockSide; ++j) {
        const std::uint8_t* row0 = image + rowStart(top + j, width) + left;
        const std::uint8_t* row1 = row0 + width;
        float* to = out + rowStart(j, kBlockSide);
        for (int i = 0; i < kBlockSide; ++i) {
            const float upper = row0[i] + fx * static_cast<float>(row0[i + 1] - row0[i]);
            const float lower = row1[i] + fx * static_cast<float>(row1[i + 1] - row1[i]);
            to[i] = upper + fy * (lower - upper);
        }
    }
}

// One row at a time in generic vectors; the 2x2 neighbourhoods are read
// one sample at a time, each horizontal pair as one 16-bit word (the low
// byte is the left pixel on the little-endian targets we build for).
void gridBaseline(const std::uint8_t* image, int width, float x, float y, float c, float s, float* out)
{
    // The 16-bit reads below rely on the low byte being the left pixel.
    static_assert(std::endian::native == std::endian::little);
    for (int row = 0; row < kGridSide; ++row) {
        const float dy = static_cast<float>(kGridLow + row);
        // Formed as (x + c dx) + s dy, the order the AVX2 kernel uses, so both round alike.
        const Float8 px = x + c * kOffsets + s * dy;
        const Float8 py = y - s * kOffsets + c * dy;
        // The conversion truncates toward zero, which equals the floor for the non-negative
        // positions that in-image samples have; fx and fy then lie in [0, 1).
        const Int8 ix = __builtin_convertvector(px, Int8);
        const Int8 iy = __builtin_convertvector(py, Int8);
        const Float8 fx = px - __builtin_convertvector(ix, Float8);
        const Float8 fy = py - __builtin_convertvector(iy, Float8);
        const Int8 offset = iy * width + ix;
        Float8 p00{};
        Float8 p01{};
        Float8 p10{};
        Float8 p11{};
        for (int i = 0; i < kGridSide; ++i) {
            // Each lane's neighbourhood starts anywhere, so its four pixels are fetched lane by
            // lane.
            const std::uint8_t* p = image + offset[i];
            std::uint16_t upper = 0;
            std::uint16_t lower = 0;
            // memcpy reads the pair without an unaligned 16-bit access.
            std::memcpy(&upper, p, sizeof upper);
            std::memcpy(&lower, p + width, sizeof lower);
            p00[i] = static_cast<float>(upper & 0xffu);
            p01[i] = static_cast<float>(upper >> 8);
            p10[i] = static_cast<float>(lower & 0xffu);
            p11[i] = static_cast<float>(lower >> 8);
        }
        const Float8 top = p00 + fx * (p01 - p00);
        const Float8 bottom = p10 + fx * (p11 - p10);
        const Float8 value = top + fy * (bottom - top);
        // Stored through memcpy because out need not be 32-byte aligned.
        std::memcpy(out + rowStart(row, kGridSide), &value, sizeof value);
    }
}

#ifdef TAMBLIN_AVX2_KERNELS
// The AVX2 forms do the same operations in the same order (and no fused
// multiply-adds, which would round differently).

__attribute__((target("avx2"))) __m256 widenEight(const std::uint8_t* from)
{
    // Loads eight bytes, zero-extends each to a 32-bit integer, then converts to float.
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from))));
}

// The first eight samples of a row as one vector, the last two alone.
__attribute__((target("avx2"))) void blockAvx2(const std::uint8_t* image, int width, int left, int top, float fx, float fy,
                                               float* out)
{
    const __m256 wx = _mm256_set1_ps(fx);
    const __m256 wy = _mm256_set1_ps(fy);
    for (int j = 0; j < kBlockSide; ++j) {
        const std::uint8_t* row0 = image + rowStart(top + j, width) + left;
        const std::uint8_t* row1 = row0 + width;
        float* to = out + rowStart(j, kBlockSide);
        // widenEight(row0 + 1) reads up to byte 8, so lanes 0..7 cover samples 0..7; samples 8 and
        // 9, which need bytes up to 10, are done by the scalar loop.
        const __m256 p00 = widenEight(row0);
        const __m256 p01 = widenEight(row0 + 1);
        const __m256 p10 = widenEight(row1);
        const __m256 p11 = widenEight(row1 + 1);
        const __m256 upper = _mm256_add_ps(p00, _mm256_mul_ps(wx, _mm256_sub_ps(p01, p00)));
        const __m256 lower = _mm256_add_ps(p10, _mm256_mul_ps(wx, _mm256_sub_ps(p11, p10)));
        _mm256_storeu_ps(to, _mm256_add_ps(upper, _mm256_mul_ps(wy, _mm256_sub_ps(lower, upper))));
        for (int i = kGridSide; i < kBlockSide; ++i) {
            const float upperOne = row0[i] + fx * static_cast<float>(row0[i + 1] - row0[i]);
            const float lowerOne = row1[i] + fx * static_cast<float>(row1[i + 1] - row1[i]);
            to[i] = upperOne + fy * (lowerOne - upperOne);
        }
    }
}

// The eight upper and the eight lower pixel pairs of a row are fetched by
// two gathers of four bytes each.
__attribute__((target("avx2"))) void gridAvx2(const std::uint8_t* image, int width, float x, float y, float c, float s,
                                              float* out)
{
    const __m256 offsets = _mm256_setr_ps(-4.0f, -3.0f, -2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f);
    // The dx terms stay the same across rows, so they are formed once; each row then adds only s
    // dy and c dy.
    const __m256 startX = _mm256_add_ps(_mm256_set1_ps(x), _mm256_mul_ps(_mm256_set1_ps(c), offsets));
    const __m256 startY = _mm256_sub_ps(_mm256_set1_ps(y), _mm256_mul_ps(_mm256_set1_ps(s), offsets));
    const __m256i stride = _mm256_set1_epi32(width);
    const __m256i lowByte = _mm256_set1_epi32(0xff);
    const auto* upperRow = reinterpret_cast<const int*>(image);
    const auto* lowerRow = reinterpret_cast<const int*>(image + width);
    for (int row = 0; row < kGridSide; ++row) {
        const float dy = static_cast<float>(kGridLow + row);
        const __m256 px = _mm256_add_ps(startX, _mm256_set1_ps(s * dy));
        const __m256 py = _mm256_add_ps(startY, _mm256_set1_ps(c * dy));
        // Truncates like the portable conversion, so both kernels pick the same pixels.
        const __m256i ix = _mm256_cvttps_epi32(px);
        const __m256i iy = _mm256_cvttps_epi32(py);
        const __m256 fx = _mm256_sub_ps(px, _mm256_cvtepi32_ps(ix));
        const __m256 fy = _mm256_sub_ps(py, _mm256_cvtepi32_ps(iy));
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(iy, stride), ix);
        // Each gather reads four bytes from (ix, iy) onward, of which only the low two are used:
        // masking with 0xff keeps the left pixel, shifting by 8 first gives the right one.
        const __m256i upper = _mm256_i32gather_epi32(upperRow, offset, 1);
        const __m256i lower = _mm256_i32gather_epi32(lowerRow, offset, 1);
        const __m256 p00 = _mm256_cvtepi32_ps(_mm256_and_si256(upper, lowByte));
        const __m256 p01 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(upper, 8), lowByte));
        const __m256 p10 = _mm256_cvtepi32_ps(_mm256_and_si256(lower, lowByte));
        const __m256 p11 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(lower, 8), lowByte));
        const __m256 top = _mm256_add_ps(p00, _mm256_mul_ps(fx, _mm256_sub_ps(p01, p00)));
        const __m256 bottom = _mm256_add_ps(p10, _mm256_mul_ps(fx, _mm256_sub_ps(p11, p10)));
        _mm256_storeu_ps(out + rowStart(row, kGridSide), _mm256_add_ps(top, _mm256_mul_ps(fy, _mm256_sub_ps(bottom, top))));
    }
}
#endif

} // namespace

void sampleShiftedBlock(const std::uint8_t* image, int width, int left, int top, float fx, float fy, float* out)
{
    // out must hold 100 floats, at out[10 * j + i].
    TAMBLIN_PICK_KERNEL(blockAvx2, blockBaseline)(image, width, left, top, fx, fy, out);
}

void sampleWarpedGrid(const std::uint8_t* image, int width, float x, float y, float c, float s, float* out)
{
    // out must hold 64 floats, row-major.
    TAMBLIN_PICK_KERNEL(gridAvx2, gridBaseline)(image, width, x, y, c, s, out);
}

} // namespace tamblin::tracker
