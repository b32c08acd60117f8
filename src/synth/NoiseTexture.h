#pragma once

#include <cstdint>

namespace tamblin::synth {

// Grey level (0..255) of a natural-looking texture at (s, t), in units of
// the surface's texture cells: three octaves of value noise (one to four
// features per cell) pushed through a soft contrast curve, so that blobs of
// every size meet at corners of every shape. The lattice values are hashed
// from the surface and the seed: nothing repeats, within a surface or
// between surfaces.
float noiseShade(std::uint32_t seed, std::uint32_t surface, float s, float t);

// A 32-bit integer hash with good avalanche, for textures made from seeds.
std::uint32_t mixBits(std::uint32_t h);

} // namespace tamblin::synth
