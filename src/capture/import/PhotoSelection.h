#pragma once

#include <QImage>

#include <cstddef>
#include <vector>

namespace tamblin::capture {

// How sharp a photo is: the variance of the Laplacian of its grey values,
// measured on the picture scaled to at most 512 pixels a side so that
// photos of different sizes compare. Blur and shake lower it.
double photoSharpness(const QImage& photo);

// Of photos in order with their sharpness, the ones to keep when at most
// `keep` may: the order cut into `keep` runs of nearly equal length and the
// sharpest of each run, so the kept photos still go all the way round.
// Indices in ascending order; every index when there are no more than keep.
std::vector<std::size_t> chooseSpreadSharpest(const std::vector<double>& sharpness, std::size_t keep);

} // namespace tamblin::capture
