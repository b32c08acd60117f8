#pragma once

#include <string>

namespace tamblin::engine {

// The name a person reads for a project folder: a capture's time-stamp
// folder ("2026_12_13_19_30_05") becomes "Capture of 13 Dec 2026, 19:30";
// a run-together or underscored name ("BestTrex", "old_mill") gets its
// spaces ("Best Trex", "old mill"). Anything else stays as it is.
std::string projectDisplayName(const std::string& folderName);

} // namespace tamblin::engine
