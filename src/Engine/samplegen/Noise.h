#pragma once

#include <cmath>
#include <cstdint>

namespace tamblin::samplegen {

// Smooth value noise and its fractal sum: deterministic, so every build
// makes the same samples.
inline float hashToUnit(int32_t x, int32_t y, int32_t z, uint32_t seed)
{
    uint32_t h = seed ^ 0x9E3779B9u;
    h ^= uint32_t(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xC2B2AE35u;
    h = (h << 11) | (h >> 21);
    h ^= uint32_t(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

inline float smooth(float t) { return t * t * (3 - 2 * t); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }

inline float valueNoise(float x, float y, float z, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int32_t ix = int32_t(fx), iy = int32_t(fy), iz = int32_t(fz);
    const float tx = smooth(x - fx), ty = smooth(y - fy), tz = smooth(z - fz);
    float layer[2];
    for (int dz = 0; dz < 2; ++dz) {
        const float a = mix(hashToUnit(ix, iy, iz + dz, seed), hashToUnit(ix + 1, iy, iz + dz, seed), tx);
        const float b = mix(hashToUnit(ix, iy + 1, iz + dz, seed), hashToUnit(ix + 1, iy + 1, iz + dz, seed), tx);
        layer[dz] = mix(a, b, ty);
    }
    return mix(layer[0], layer[1], tz);
}

// Sum of `octaves` noises, each twice the frequency and half the weight of
// the one before; about 0..1.
inline float fractalNoise(float x, float y, float z, uint32_t seed, int octaves)
{
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * valueNoise(x, y, z, seed + uint32_t(o) * 101u);
        total += weight;
        x *= 2.03f;
        y *= 2.03f;
        z *= 2.03f;
        weight *= 0.5f;
    }
    return sum / total;
}

} // namespace tamblin::samplegen
