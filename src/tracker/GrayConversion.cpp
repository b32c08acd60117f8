#include "tracker/GrayConversion.h"

#include "platform/Work.h"

#include <cstddef>
#include <cstring>

namespace tamblin::tracker {

void bgraToGray(const std::uint8_t* source, std::uint8_t* destination, int width, int rows)
{
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(rows);
    for (std::size_t i = 0; i < count; ++i) {
        // One 32-bit load per pixel lets the compiler vectorise the loop.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, source + 4 * i, sizeof pixel);
        const std::uint32_t blue = pixel & 0xffu;
        const std::uint32_t green = (pixel >> 8) & 0xffu;
        const std::uint32_t red = (pixel >> 16) & 0xffu;
        destination[i] = static_cast<std::uint8_t>((77u * red + 151u * green + 28u * blue) >> 8);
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
