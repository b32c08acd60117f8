/*
 * Turns a seed, a surface number and a position into a grey level. noiseShade hashes the seed and
 * surface into a key and derives one key per octave. It then sums three octaves of value noise,
 * each blending hashed lattice values with a smoothstep. mixBits is the integer hash used
 * throughout.
 */
#include "synth/NoiseTexture.h"

#include <cmath>

namespace tamblin::synth {

std::uint32_t mixBits(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7feb352dU;
    h ^= h >> 15;
    h *= 0x846ca68bU;
    h ^= h >> 16;
    return h;
}

namespace {

std::uint32_t mix(std::uint32_t h) { return mixBits(h); }

// Lattice value in [-1, 1] of one octave.
float lattice(std::uint32_t key, int i, int j)
{
    // The hash depends on both lattice coordinates and on the octave key, so each cell corner of
    // each octave gets its own value.
    const std::uint32_t h = mix(static_cast<std::uint32_t>(i) * 0x9E3779B1u ^ mix(static_cast<std::uint32_t>(j) + key));
    // h % 2001 lies in 0..2000, so the value steps by 0.001 across [-1, 1]; for example 1500 gives
    // 0.5.
    return static_cast<float>(h % 2001u) / 1000.0f - 1.0f;
}

// Smoothstep is 0 and 1 at the cell edges with zero slope there, so the blend has no creases
// between cells; 0.5 maps to 0.5.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

float valueNoise(std::uint32_t key, float s, float t)
{
    const float fs = std::floor(s);
    const float ft = std::floor(t);
    const int i = static_cast<int>(fs);
    const int j = static_cast<int>(ft);
    const float a = smooth(s - fs);
    const float b = smooth(t - ft);
    const float top = lattice(key, i, j) + a * (lattice(key, i + 1, j) - lattice(key, i, j));
    const float bottom = lattice(key, i, j + 1) + a * (lattice(key, i + 1, j + 1) - lattice(key, i, j + 1));
    return top + b * (bottom - top);
}

} // namespace

float noiseShade(std::uint32_t seed, std::uint32_t surface, float s, float t)
{
    const std::uint32_t key = mix(seed * 0x632BE5ABu + surface * 0x85EBCA6Bu + 1u);
    float sum = 0.0f;
    float amplitude = 1.0f;
    float frequency = 1.0f;
    // The amplitudes are 1, 0.5 and 0.25 at frequencies 1, 2 and 4, so the sum stays within ±1.75.
    for (std::uint32_t octave = 0; octave < 3; ++octave) {
        sum += amplitude * valueNoise(mix(key + octave), s * frequency, t * frequency);
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    // tanh keeps the result strictly between 28 and 228, and a sum of 0 gives mid-grey 128.
    return 128.0f + 100.0f * std::tanh(2.5f * sum);
}

} // namespace tamblin::synth
