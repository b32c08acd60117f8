/*
 * Runs readFaceWith over a ScanCursor set at the line's start.
 */
#include "Engine/FaceLine.h"

#include "Engine/LineScan.h"

namespace tamblin::engine {

bool readFaceLine(std::string_view line, Face& face)
{
    ScanCursor cursor(line);
    return readFaceWith(cursor, face);
}

} // namespace tamblin::engine
