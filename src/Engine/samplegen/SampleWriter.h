#pragma once

#include <string>

namespace tamblin::samplegen {

// Writes every sample's five resources into the folder; false (with a
// message on standard error) when any of them could not be made.
bool writeSamples(const std::string& folder, int detail);

} // namespace tamblin::samplegen
