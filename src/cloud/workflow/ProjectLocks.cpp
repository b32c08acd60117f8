/*
 * Enforces one workflow per project folder by keeping, in a map guarded by a mutex, an open
 * descriptor whose file holds an exclusive flock. claim opens or creates the lock file and tries
 * the lock without waiting. release and the destructor close the descriptors, which drops the
 * locks.
 */
#include "cloud/workflow/ProjectLocks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tamblin::cloud {

ProjectLocks::~ProjectLocks()
{
    for (const auto& [folder, descriptor] : m_held) {
        close(descriptor);
    }
}

bool ProjectLocks::claim(const std::string& folder)
{
    std::lock_guard lock(m_mutex);
    // A second descriptor on the same file would carry its own flock and fail against the one
    // already held, so a folder already held reports true at once.
    if (m_held.count(folder) != 0) {
        return true;
    }
    // O_CLOEXEC keeps child processes from inheriting the descriptor and with it the lock.
    const int descriptor = open((folder + "/.workflow.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return false;
    }
    m_held.emplace(folder, descriptor);
    return true;
}

void ProjectLocks::release(const std::string& folder)
{
    std::lock_guard lock(m_mutex);
    const auto held = m_held.find(folder);
    if (held != m_held.end()) {
        close(held->second);
        m_held.erase(held);
    }
}

} // namespace tamblin::cloud
