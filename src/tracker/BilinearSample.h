#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tamblin::tracker {

// Bilinear grey value at (x, y). Positions outside the image are clamped
// to its edge: an alignment step may legally move a template partly off
// the image, and it must then see the border pixels, never read outside.
inline float sampleBilinear(const std::uint8_t* image, int width, int height, float x, float y)
{
    const float cx = std::clamp(x, 0.0f, static_cast<float>(width - 1));
    const float cy = std::clamp(y, 0.0f, static_cast<float>(height - 1));
    const int x0 = std::min(static_cast<int>(cx), width - 2 < 0 ? 0 : width - 2);
    const int y0 = std::min(static_cast<int>(cy), height - 2 < 0 ? 0 : height - 2);
    const int x1 = std::min(x0 + 1, width - 1);
    const int y1 = std::min(y0 + 1, height - 1);
    const float fx = cx - static_cast<float>(x0);
    const float fy = cy - static_cast<float>(y0);
    const std::uint8_t* row0 = image + static_cast<std::size_t>(y0) * static_cast<std::size_t>(width);
    const std::uint8_t* row1 = image + static_cast<std::size_t>(y1) * static_cast<std::size_t>(width);
    const float top = row0[x0] + fx * static_cast<float>(row0[x1] - row0[x0]);
    const float bottom = row1[x0] + fx * static_cast<float>(row1[x1] - row1[x0]);
    return top + fy * (bottom - top);
}

} // namespace tamblin::tracker
