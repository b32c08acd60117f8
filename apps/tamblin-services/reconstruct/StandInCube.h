#pragma once

#include "Pipeline.h"

#include <string>

namespace tamblin::reconstruct {

// The stand-in's result without a reconstruction: every photo of the job
// must be a readable, non-empty file, and <work>/result gets a textured
// cube (one face per side, a two-tone texture). It lets a service or a
// cluster be tried end to end in seconds.
bool writeStandInCube(const Job& job, const Progress& progress, std::string* error);

} // namespace tamblin::reconstruct
