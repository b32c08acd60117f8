#include "tracker/GrayConversion.h"

#include "tracker/VectorClones.h"

#include "platform/Work.h"

#include <cstddef>

namespace tamblin::tracker {

TAMBLIN_VECTOR_CLONES void bgraToGray(const std::uint8_t* source, std::uint8_t* destination, int width, int rows)
{
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = source + 4 * i;
        // The weights sum to 256, so 255 * 256 still fits in 16 bits: the
        // whole sum stays in 16-bit lanes, which vectorise widely.
        const auto sum = static_cast<std::uint16_t>(77 * pixel[2] + 151 * pixel[1] + 28 * pixel[0]);
        destination[i] = static_cast<std::uint8_t>(sum >> 8);
    }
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
