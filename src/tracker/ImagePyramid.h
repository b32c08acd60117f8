#pragma once

#include "tracker/TrackerTypes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tamblin::tracker {

// The working image and three halvings of it (640x360, 320x180, 160x90,
// 80x45). Level 0 is borrowed from the caller, who keeps it alive while the
// pyramid is used; levels 1 and up are owned and allocated once.
class ImagePyramid {
public:
    static constexpr int kLevelCount = 3;

    ImagePyramid();

    // Points level 0 at the working image and rebuilds levels 1..3 from it.
    void build(const std::uint8_t* workingImage);

    const std::uint8_t* level(int k) const;
    static constexpr int levelWidth(int k) { return kWorkingWidth >> k; }
    static constexpr int levelHeight(int k) { return kWorkingHeight >> k; }

    // Exchanges contents without copying pixels (previous <-> current).
    void swap(ImagePyramid& other) noexcept;

private:
    const std::uint8_t* m_level0 = nullptr;
    std::vector<std::uint8_t> m_pixels;
    std::array<std::size_t, kLevelCount + 1> m_offsets{};
};

} // namespace tamblin::tracker
