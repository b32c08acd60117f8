#pragma once

#include <map>
#include <mutex>
#include <string>

namespace tamblin::cloud {

// One workflow per project at a time, across processes: a lock file in the
// project folder (".workflow.lock", an flock), taken the first time this
// workflow works on the project and kept until it ends. The system releases
// it with the process, so a killed program leaves no stale lock.
class ProjectLocks {
public:
    ProjectLocks() = default;
    ~ProjectLocks();
    ProjectLocks(const ProjectLocks&) = delete;
    ProjectLocks& operator=(const ProjectLocks&) = delete;

    // Whether this workflow holds the project's lock (taking it now if
    // free); false while another holds it, or when the folder has no room
    // for the file.
    bool claim(const std::string& folder);
    void release(const std::string& folder);

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_held; // folder -> descriptor of its lock file
};

} // namespace tamblin::cloud
