/*
 * Averages a 4x4 block of a BGRA frame into an RGB triple, clamping each coordinate so that blocks
 * at the border repeat edge pixels.
 */
#include "tracker/FrameColour.h"

#include <algorithm>
#include <cstddef>

namespace tamblin::tracker {

std::array<float, 3> blockColour(const std::uint8_t* bgra, int width, int height, int left, int top)
{
    constexpr int kSide = 4;
    int blue = 0;
    int green = 0;
    int red = 0;
    for (int dy = 0; dy < kSide; ++dy) {
        const int y = std::clamp(top + dy, 0, height - 1);
        for (int dx = 0; dx < kSide; ++dx) {
            const int x = std::clamp(left + dx, 0, width - 1);
            const std::uint8_t* pixel
                = bgra + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            blue += pixel[0];
            green += pixel[1];
            red += pixel[2];
        }
    }
    // 0.0625 is 1/16, the mean over the sixteen samples; the channel order turns from the frame's
    // B, G, R into R, G, B.
    return {static_cast<float>(red) * 0.0625f, static_cast<float>(green) * 0.0625f, static_cast<float>(blue) * 0.0625f};
}

} // namespace tamblin::tracker
