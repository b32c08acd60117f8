#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tamblin::test {

// Waits on what another process does to the files of one folder (a line
// written to its log, a file renamed into place) instead of sleeping
// between looks. Watching starts at construction, so nothing done between
// then and the wait is missed.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Checks the condition now and again each time a file in the folder is
    // created, written, closed or moved in; false when it still fails at
    // the limit.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

private:
    int m_fd = -1;
};

} // namespace tamblin::test
