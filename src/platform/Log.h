#pragma once

#include <string>
#include <string_view>

namespace tamblin::platform {

// The system log: standard error and, when set, a file. Lines pass through a
// redactor first, so keys, signatures and sessions never reach either.
namespace log {

enum class Level { Verbose, Debug, Info, Warning, Error };

// Debug lines reach standard error only when asked for (setShowDebug, or
// TAMBLIN_LOG_LEVEL=debug in the environment); the log file gets them all.
void write(Level level, std::string_view message);
void debug(std::string_view message);
void setShowDebug(bool show);
// Verbose lines are frame-by-frame diagnostics (the tracker's). They are
// written where every line goes, but only made when verboseEnabled() says so
// or their writer was asked for them: the check is cheap, the formatting on
// a frame path is not. On with setVerbose, the command line's --verbose or
// TAMBLIN_LOG_LEVEL=verbose (which shows debug lines too).
void verbose(std::string_view message);
bool verboseEnabled();
void setVerbose(bool on);
void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);
// printf-style convenience for the system's own diagnostic lines.
void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Any later line containing this value shows "[redacted]" in its place.
// Values shorter than four characters are ignored (they would blank out
// ordinary text).
void addSecret(std::string_view value);
// Also appends every line to this file ("" stops it).
void setFile(const std::string& path);
// The redaction applied to every line; exposed for tests.
std::string redact(std::string_view message);

} // namespace log
} // namespace tamblin::platform
