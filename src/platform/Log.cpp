/*
 * Builds each log line as "tamblin[level] message", passes it through redact, and sends it to
 * standard error (filtered by level) and to an optional append-only file. One process-wide
 * LogState holds the mutex, the registered secret values and the file, and redact, write,
 * addSecret and setFile each lock it. The debug, verbose and info-hiding flags read
 * TAMBLIN_LOG_LEVEL once on first use, unless a setter has stored a value before that.
 */
#include "platform/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <regex>
#include <vector>

namespace tamblin::platform::log {

namespace {

// The marker that replaces each secret; redact also uses its length to step past a spot it has
// just replaced.
constexpr std::string_view kRedacted = "[redacted]";

struct LogState {
    std::mutex mutex;
    std::vector<std::string> secrets;
    std::ofstream file;
};

// A function-local static, so the state is built on first use whatever order other statics are
// created in.
LogState& state()
{
    static LogState s;
    return s;
}

// Named values that are secret whatever their value: query or form fields and
// headers that carry signatures, keys and sessions.
const std::regex& secretFieldPattern()
{
    // Group 1 keeps the field name, an optional closing quote and the = or : separator with its
    // spaces and opening quote; group 2 is the value up to &, whitespace, quote, comma, semicolon
    // or brace. Example: "token=abc123&x=1" becomes "token=[redacted]&x=1", in any letter case.
    static const std::regex pattern(
        R"re(((?:signature|secret|password|token|session|sessionid|x-session|authorization|x-amz-security-token|credential)"?\s*[=:]\s*"?)([^&\s",;}]+))re",
        std::regex::icase);
    return pattern;
}

const char* levelName(Level level)
{
    switch (level) {
    case Level::Verbose:
        return "verbose";
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warning";
    case Level::Error:
        return "error";
    }
    // Reached only for a value outside the enumerators.
    return "info";
}

} // namespace

std::string redact(std::string_view message)
{
    std::string text(message);
    {
        LogState& s = state();
        std::lock_guard lock(s.mutex);
        for (const std::string& secret : s.secrets) {
            // Secrets are replaced in the order they were added; each search resumes just after
            // the inserted marker, so the marker itself is never searched again.
            for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size())) {
                text.replace(at, secret.size(), kRedacted);
            }
        }
    }
    // Named fields are redacted after the exact secrets, with the mutex already released.
    return std::regex_replace(text, secretFieldPattern(), "$1[redacted]");
}

namespace {
// -1 until the environment has been read.
std::atomic<int> g_showDebug{-1};
std::atomic<int> g_verbose{-1};

// Example: with TAMBLIN_LOG_LEVEL=verbose, showDebug matches "verbose" and turns on, while
// hideInfo matches neither of its names and stays off.
bool levelFromEnvironment(std::atomic<int>& flag, std::initializer_list<std::string_view> levels)
{
    int on = flag.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* level = std::getenv("TAMBLIN_LOG_LEVEL");
        on = 0;
        for (const std::string_view name : levels) {
            on |= level != nullptr && std::string_view(level) == name ? 1 : 0;
        }
        int unread = -1;
        // Stores only if the flag is still unread, so a value a setter stored meanwhile wins; the
        // reload returns whichever value was stored.
        flag.compare_exchange_strong(unread, on, std::memory_order_relaxed);
        on = flag.load(std::memory_order_relaxed);
    }
    return on == 1;
}

bool showDebug() { return levelFromEnvironment(g_showDebug, {"debug", "verbose"}); }
// TAMBLIN_LOG_LEVEL=warning keeps info lines out of standard error (the
// headless commands' default: their own output is what a person reads).
std::atomic<int> g_hideInfo{-1};
bool hideInfo() { return levelFromEnvironment(g_hideInfo, {"warning", "error"}); }
} // namespace

// Storing 0 or 1 means the environment is never consulted for this flag afterwards.
void setShowDebug(bool show) { g_showDebug.store(show ? 1 : 0); }

bool verboseEnabled() { return levelFromEnvironment(g_verbose, {"verbose"}); }
void setVerbose(bool on) { g_verbose.store(on ? 1 : 0, std::memory_order_relaxed); }

void write(Level level, std::string_view message)
{
    // Built before the lock is taken because redact locks the same non-recursive mutex itself.
    const std::string line = std::string("tamblin[") + levelName(level) + "] " + redact(message) + "\n";
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Only debug lines (unless shown) and info lines (when hidden) are held back; verbose, warning
    // and error lines always reach standard error.
    if ((level != Level::Debug || showDebug()) && (level != Level::Info || !hideInfo())) {
        std::fputs(line.c_str(), stderr);
    }
    // The file receives every level, whatever the filters above decide.
    if (s.file.is_open()) {
        s.file << line;
        // Flushed per line, so the file holds every line up to the last one written.
        s.file.flush();
    }
}

void verbose(std::string_view message) { write(Level::Verbose, message); }
void debug(std::string_view message) { write(Level::Debug, message); }
void info(std::string_view message) { write(Level::Info, message); }
void warning(std::string_view message) { write(Level::Warning, message); }
void error(std::string_view message) { write(Level::Error, message); }

void printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, on a copy, because one vsnprintf call uses up a va_list.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length (a formatting error) leaves the text empty, and an empty info line is
    // still written.
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        // The size passed is one more than the text so that vsnprintf can write its terminating
        // NUL into the string's own terminator slot.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    write(Level::Info, text);
}

void addSecret(std::string_view value)
{
    if (value.size() < 4) {
        return;
    }
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Duplicates are skipped, so each value is searched only once per line.
    for (const std::string& known : s.secrets) {
        if (known == value) {
            return;
        }
    }
    s.secrets.emplace_back(value);
}

void setFile(const std::string& path)
{
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // Closing first lets a new path replace the old file; an empty path leaves no file open, and
    // append mode keeps earlier contents.
    s.file.close();
    if (!path.empty()) {
        s.file.open(path, std::ios::app);
    }
}

} // namespace tamblin::platform::log
