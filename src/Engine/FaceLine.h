#pragma once

#include "Engine/FaceList.h"

#include <string_view>

namespace tamblin::engine {

// Reads an "f" line the way trying "f%d%d%d", "f%d//%d%d//%d%d//%d",
// "f%d/%d%d/%d%d/%d" and "f%d/%d/%d%d/%d/%d%d/%d/%d" in turn would, taking
// the first that reads completely, but in one pass over the line: the form
// of the first vertex decides the only format that can match. Stores the
// three vertex numbers, 0-based (-1 for any beyond 32 bits); answers false
// when no format reads completely.
bool readFaceLine(std::string_view line, Face& face);

} // namespace tamblin::engine
