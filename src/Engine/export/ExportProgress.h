#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tamblin::engine {

// Told how far an export is: the step ("reading", "encoding", "writing"), and
// done of total units of it. May be empty.
using ExportProgress = std::function<void(const std::string& step, size_t done, size_t total)>;

inline void reportProgress(const ExportProgress& progress, const std::string& step, size_t done, size_t total)
{
    if (progress)
        progress(step, done, total);
}

} // namespace tamblin::engine
