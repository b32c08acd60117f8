#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tamblin::synth {

struct BgraImage {
    int width = 0;
    int height = 0;
    // width * 4 bytes per row: blue, green, red, alpha.
    std::vector<std::uint8_t> pixels;
};

// Writes 8-bit RGBA PNG from BGRA pixels (fast compression: frames are
// many and large). False when the file cannot be written.
bool writePng(const std::string& path, const std::uint8_t* bgra, int width, int height);

// Reads any 8-bit or 16-bit PNG back as BGRA; nothing when the file is
// missing or not a PNG.
std::optional<BgraImage> readPng(const std::string& path);

} // namespace tamblin::synth
