#pragma once

#include <cstdint>
#include <string_view>

namespace tamblin::engine {

// What one scan of a line produced, in the order of the directives.
struct ScanValues {
    int64_t ints[9] = {};
    float floats[3] = {};
    std::string_view words[2];
};

// Reads a line against a format with the conversions %d, %f and %s, the way
// sscanf does: each conversion skips leading white space, a white-space
// character in the format matches any run of white space, any other
// character must match itself. Answers how many conversions succeeded; the
// line "reads completely" when that equals the number of conversions.
// Written by hand because the OBJ files run to millions of lines.
int scanLine(std::string_view line, std::string_view format, ScanValues& values);

inline bool isScanSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace tamblin::engine
