#pragma once

#include "SpeedSweep.h"

#include <string>
#include <vector>

namespace tamblin::bench {

// Draws the sweep as a PNG: key frames made against the true count, and
// the share of surviving tracks for ours and OpenCV's, over the speed.
bool writeSweepPlot(const std::vector<SweepResult>& results, const std::string& path, std::string* error);

} // namespace tamblin::bench
