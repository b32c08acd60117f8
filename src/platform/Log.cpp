#include "platform/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <vector>

namespace tamblin::platform::log {

namespace {

constexpr std::string_view kRedacted = "[redacted]";

struct LogState {
    std::mutex mutex;
    std::vector<std::string> secrets;
    std::ofstream file;
};

LogState& state()
{
    static LogState s;
    return s;
}

// Named values that are secret whatever their value: query or form fields and
// headers that carry signatures, keys and sessions.
const std::regex& secretFieldPattern()
{
    static const std::regex pattern(
        R"re(((?:signature|secret|password|token|session|sessionid|x-session|authorization|x-amz-security-token|credential)"?\s*[=:]\s*"?)([^&\s",;}]+))re",
        std::regex::icase);
    return pattern;
}

const char* levelName(Level level)
{
    switch (level) {
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warning";
    case Level::Error:
        return "error";
    }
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
            for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size())) {
                text.replace(at, secret.size(), kRedacted);
            }
        }
    }
    return std::regex_replace(text, secretFieldPattern(), "$1[redacted]");
}

namespace {
std::atomic<int> g_showDebug{-1};

bool showDebug()
{
    int show = g_showDebug.load();
    if (show < 0) {
        const char* level = std::getenv("TAMBLIN_LOG_LEVEL");
        show = level != nullptr && std::string_view(level) == "debug" ? 1 : 0;
        g_showDebug.store(show);
    }
    return show == 1;
}
} // namespace

void setShowDebug(bool show) { g_showDebug.store(show ? 1 : 0); }

void write(Level level, std::string_view message)
{
    const std::string line = std::string("tamblin[") + levelName(level) + "] " + redact(message) + "\n";
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (level != Level::Debug || showDebug()) {
        std::fputs(line.c_str(), stderr);
    }
    if (s.file.is_open()) {
        s.file << line;
        s.file.flush();
    }
}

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
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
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
    s.file.close();
    if (!path.empty()) {
        s.file.open(path, std::ios::app);
    }
}

} // namespace tamblin::platform::log
