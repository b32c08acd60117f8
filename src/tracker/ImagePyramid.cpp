/*
 * Keeps levels 1 to 3 in one contiguous buffer, addressed by per-level offsets, and borrows level
 * 0 from the caller. build must run before level() is read for a new frame.
 */
#include "tracker/ImagePyramid.h"

#include "tracker/ImageReduction.h"

#include <utility>

namespace tamblin::tracker {

ImagePyramid::ImagePyramid()
{
    std::size_t total = 0;
    for (int k = 1; k <= kLevelCount; ++k) {
        // Level 0 is not stored here, so it has no offset. Level 1 starts at 0 and level 2 at 320
        // * 180 = 57600.
        m_offsets[static_cast<std::size_t>(k)] = total;
        total += static_cast<std::size_t>(levelWidth(k)) * static_cast<std::size_t>(levelHeight(k));
    }
    m_pixels.assign(total, 0);
}

void ImagePyramid::build(const std::uint8_t* workingImage)
{
    m_level0 = workingImage;
    for (int k = 1; k <= kLevelCount; ++k) {
        // Each level is built from the one just written, so the loop must run upward.
        halveImage(level(k - 1), levelWidth(k - 1), levelHeight(k - 1), m_pixels.data() + m_offsets[static_cast<std::size_t>(k)]);
    }
}

const std::uint8_t* ImagePyramid::level(int k) const
{
    return k == 0 ? m_level0 : m_pixels.data() + m_offsets[static_cast<std::size_t>(k)];
}

void ImagePyramid::swap(ImagePyramid& other) noexcept
{
    std::swap(m_level0, other.m_level0);
    // m_offsets is left unswapped because every pyramid computes the same offsets in its
    // constructor.
    m_pixels.swap(other.m_pixels);
}

} // namespace tamblin::tracker
