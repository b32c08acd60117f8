#pragma once

#include "tracker/TrackerTypes.h"

#include <span>

namespace tamblin::tracker {

// 11x11 Laplacian patch (8-neighbour sum minus 8 times the centre) around
// the rounded position, row-major, shifted to zero mean and scaled to unit
// L2 norm, so that the dot product of two descriptors is their correlation.
// The patch must lie inside the image: 6 <= u <= w-7 and 6 <= v <= h-7 with
// (u, v) = floor(position + 0.5). Otherwise nothing is written and the
// answer is false.
bool computeDescriptor(float x, float y, const float* image, int w, int h, float* descriptor);

struct FeatureMatch {
    int a = -1;
    int b = -1;
};

// For each feature of a, in order: among the features of b within distance
// 9 (inclusive), the best similarity g = (1 + dot) / 2 (ties go to the later
// one) is kept when it is alone or when second / best <= 0.97, and when it
// reaches minimumSimilarity (0 takes any). Several a may take the same b.
// Writes at most matches.size() pairs; answers how many.
int matchFeatures(std::span<const Feature> a, std::span<const Feature> b, std::span<FeatureMatch> matches,
                  float minimumSimilarity = 0.0f);

} // namespace tamblin::tracker
