#pragma once

#include <cstdint>

namespace tamblin::synth {

// Motion blur of a rendered BGRA frame: each pixel becomes the mean of the
// sharp frame along its motion during the exposure, a segment centred on it
// given per pixel as (dx, dy) pairs (`motion`, 2 floats per pixel). Pixels
// that do not move keep their value.
void blurAlongMotion(const std::uint8_t* sharp, const float* motion, int width, int height, std::uint8_t* out);

} // namespace tamblin::synth
