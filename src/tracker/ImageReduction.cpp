/*
 * Shrinks a grey frame to the fixed working size and halves images for the pyramid. For frames
 * exactly two or four working widths across, reduceFrame uses a 2x2 or 4x4 box filter and splits
 * the output rows between two parallel tasks. Other widths fall back to point sampling every s
 * pixels. halveImage is also used directly to build the pyramid.
 */
#include "tracker/ImageReduction.h"

#include "tracker/TrackerTypes.h"

#include "platform/Work.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tamblin::tracker {

namespace {

std::size_t offsetOf(int row, int width) { return static_cast<std::size_t>(row) * static_cast<std::size_t>(width); }

using BlockFilter = void (*)(const std::uint8_t*, int, int, std::uint8_t*);

struct ReductionJob {
    const std::uint8_t* grey;
    int width;
    int factor;
    int outputRows;
    std::uint8_t* working;
    BlockFilter filter;
};

// Runs a block filter (2x2 or 4x4) over the rows that feed the working
// image, as two concurrent tasks, and clears rows the frame cannot fill.
void reduceByBlocks(const ReductionJob& job)
{
    platform::work::parallelFor(0, 2, [&job](std::size_t half) {
        // The split is over output rows: for 360 rows each task takes 180, and the lower task
        // starts reading at input row 180 * factor.
        const int upperRows = job.outputRows / 2;
        const int firstRow = half == 0 ? 0 : upperRows;
        const int rows = half == 0 ? upperRows : job.outputRows - upperRows;
        // Each task gets rows * factor input rows, so the filter writes exactly its share. Output
        // rows are kWorkingWidth apart because the input width is factor * 640.
        job.filter(job.grey + offsetOf(firstRow * job.factor, job.width), job.width, rows * job.factor,
                   job.working + offsetOf(firstRow, kWorkingWidth));
    });
    // Rows past outputRows are zeroed; for a 1280x600 frame, outputRows is 300 and rows 300 to 359
    // are cleared.
    std::memset(job.working + offsetOf(job.outputRows, kWorkingWidth), 0,
                offsetOf(kWorkingHeight - job.outputRows, kWorkingWidth));
}

void sampleEvery(const std::uint8_t* grey, int width, int height, std::uint8_t* working)
{
    const int s = frameScale(width);
    for (int y = 0; y < kWorkingHeight; ++y) {
        std::uint8_t* out = working + offsetOf(y, kWorkingWidth);
        const int sy = y * s;
        for (int x = 0; x < kWorkingWidth; ++x) {
            const int sx = x * s;
            // Samples beyond the frame read as 0; for example, a 320x240 frame has s = 1, so every
            // working pixel with x >= 320 or y >= 240 is 0.
            out[x] = sx < width && sy < height ? grey[offsetOf(sy, width) + static_cast<std::size_t>(sx)] : 0;
        }
    }
}

} // namespace

void halveImage(const std::uint8_t* source, int w, int h, std::uint8_t* destination)
{
    const int outW = w / 2;
    const int outH = h / 2;
    for (int y = 0; y < outH; ++y) {
        const std::uint8_t* row0 = source + offsetOf(2 * y, w);
        const std::uint8_t* row1 = row0 + w;
        std::uint8_t* out = destination + offsetOf(y, outW);
        for (int x = 0; x < outW; ++x) {
            // Each horizontal pair read as one 16-bit word: contiguous loads
            // instead of gathering every other byte. The sums of four bytes
            // and the rounding fit in 16 bits.
            std::uint16_t top = 0;
            std::uint16_t bottom = 0;
            std::memcpy(&top, row0 + 2 * x, sizeof top);
            std::memcpy(&bottom, row1 + 2 * x, sizeof bottom);
            // Only the sum of the two bytes in each word is used, so their order in memory does
            // not matter. Adding 2 rounds to nearest: 1 + 2 + 2 + 2 + 2 = 9, and 9 >> 2 = 2.
            const auto sum = static_cast<std::uint16_t>((top & 0xffu) + (top >> 8) + (bottom & 0xffu) + (bottom >> 8) + 2u);
            out[x] = static_cast<std::uint8_t>(sum >> 2);
        }
    }
}

void quarterImage(const std::uint8_t* source, int w, int h, std::uint8_t* destination)
{
    const int outW = w / 4;
    const int outH = h / 4;
    for (int y = 0; y < outH; ++y) {
        std::uint8_t* out = destination + offsetOf(y, outW);
        for (int x = 0; x < outW; ++x) {
            unsigned sum = 0;
            for (int dy = 0; dy < 4; ++dy) {
                const std::uint8_t* row = source + offsetOf(4 * y + dy, w) + 4 * x;
                sum += row[0] + row[1] + row[2] + row[3];
            }
            // Adding 8 rounds the 16-sample sum before dividing by 16.
            out[x] = static_cast<std::uint8_t>((sum + 8) >> 4);
        }
    }
}

// Example: a width of 1920 gives 3, so reduceFrame samples every third pixel and a 1920x1080 frame
// fills 640x360 exactly.
int frameScale(int frameWidth) { return std::max(1, frameWidth / kWorkingWidth); }

void reduceFrame(const std::uint8_t* grey, int width, int height, std::uint8_t* working)
{
    if (width == 2 * kWorkingWidth) {
        // Capping height / 2 at 360 keeps the filter from reading past a short frame and from
        // writing past a tall one.
        reduceByBlocks({grey, width, 2, std::min(kWorkingHeight, height / 2), working, halveImage});
    } else if (width == 4 * kWorkingWidth) {
        reduceByBlocks({grey, width, 4, std::min(kWorkingHeight, height / 4), working, quarterImage});
    } else {
        sampleEvery(grey, width, height, working);
    }
}

} // namespace tamblin::tracker
