#pragma once

#include "synth/SequenceGenerator.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tamblin::synth {

// Name of frame i's image inside the sequence folder.
std::string frameFileName(int frame);

// The sequence.json document of a generated sequence (see
// docs/capture-sequence.md).
nlohmann::json describeSequence(const SequenceGenerator& generator);

// Creates the folder and writes every frame image and sequence.json (the
// description last, so a folder with a description is complete). False
// with `error` (when given) set when something cannot be written.
bool writeSequence(const SequenceGenerator& generator, const std::string& folder, std::string* error);

} // namespace tamblin::synth
