#pragma once

#include "SurfaceSamples.h"
#include "TexturedModel.h"

#include <Eigen/Core>

#include <optional>
#include <string>
#include <vector>

namespace tamblin::measure {

// The similarity (scale, turn, shift) that takes the model's camera centres
// closest to the true ones (Umeyama's least squares), and how far apart
// they stay after it, in the truth's units.
struct Alignment {
    Eigen::Matrix4d similarity = Eigen::Matrix4d::Identity();
    double rms = 0;
};

// Needs three pairs at least (model[i] belongs with truth[i]).
std::optional<Alignment> alignCentres(const std::vector<Eigen::Vector3d>& model, const std::vector<Eigen::Vector3d>& truth,
                                      std::string* error);

// The usual measures of multi-view stereo benchmarks, at each threshold:
// accuracy, the share of the model's area within the threshold of the true
// surface, and completeness, the share of the true surface within the
// threshold of the model. The model's area counts inside the truth's
// bounding box (grown by the largest threshold) only: the truth covers the
// object and the ground near it, the model may reach farther. The colour
// error compares the model's texture with the true colour at the true
// points within kColourReach of the model (mean and median of the mean
// absolute difference of the three channels, 0..255).
struct Measures {
    std::vector<double> thresholds;
    std::vector<double> accuracy;
    std::vector<double> completeness;
    double accuracyMedian = 0;
    double accuracy90 = 0;
    double completenessMedian = 0;
    double colourMean = 0;
    double colourMedian = 0;
    std::size_t colourPoints = 0;
    std::size_t modelSamples = 0;
    std::size_t truthSamples = 0;
};

constexpr double kColourReach = 0.01;
const std::vector<double>& defaultThresholds();

// `model` is already in the truth's frame.
Measures measure(const TexturedModel& model, const SurfaceSamples& truth, const std::vector<double>& thresholds);

// The measures as a few lines of text.
std::string describe(const Measures& measures);

} // namespace tamblin::measure
