/*
 * Replaces files safely against crashes. A Writer creates a uniquely named temporary file beside
 * the target and appends pieces to it; commit() then fsyncs it, renames it over the target and
 * fsyncs the folder. The first write error is latched in m_writeErrno, so later appends refuse and
 * commit reports that error, and the destructor removes any temporary that was never committed.
 * write() is the one-shot form, and removeStaleTemporaries deletes temporaries whose creating
 * process no longer exists, using the pid in their name.
 */
#include "platform/AtomicFile.h"

#include "platform/Failure.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamblin::platform::atomic_file {

namespace {

// The step that failed and the system's reason for it.
bool failWithErrno(std::string* error, const std::string& what) { return fail(error, what + ": " + std::strerror(errno)); }

// Gives the folder to fsync: "a/b" gives "a", "/x" gives "/", and a bare "x" gives ".".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Loops because write may accept only part of the buffer; a write cut short by a signal is
// retried, and any other error returns false with errno left for the caller.
bool writeAll(int fd, std::string_view content)
{
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

Writer::Writer(std::string path, mode_t mode, std::string* error) : m_path(std::move(path)), m_mode(mode)
{
    static std::atomic<unsigned> sequence{0};
    // Names look like "f.tmp-412-0": the pid and a counter keep them distinct across processes and
    // threads, and the cleaner reads the pid back from the name.
    m_temporary = m_path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence.fetch_add(1));
    // O_EXCL makes the open fail instead of reusing a file that already exists.
    m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (m_fd < 0) {
        failWithErrno(error, "create " + m_temporary);
    } else if (::fchmod(m_fd, mode) != 0) {
        m_writeErrno = errno;
    }
}

Writer::~Writer() { discard(); }

void Writer::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_temporary.c_str());
    }
}

bool Writer::append(std::string_view piece)
{
    // Once a write has failed, every later append refuses.
    if (m_fd < 0 || m_writeErrno != 0) {
        return false;
    }
    if (!writeAll(m_fd, piece)) {
        m_writeErrno = errno;
        return false;
    }
    return true;
}

bool Writer::commit(std::string* error)
{
    if (m_fd < 0) {
        errno = EBADF;
        return failWithErrno(error, "write " + m_temporary);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name pointing
    // at incomplete content.
    if (m_writeErrno == 0 && ::fsync(m_fd) != 0) {
        m_writeErrno = errno;
    }
    if (m_writeErrno != 0) {
        const int savedErrno = m_writeErrno;
        discard();
        errno = savedErrno;
        return failWithErrno(error, "write " + m_temporary);
    }
    ::close(m_fd);
    m_fd = -1;
    // The rename swaps in the new file in one step, so readers see either the old content or the
    // new.
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        const int renameErrno = errno;
        ::unlink(m_temporary.c_str());
        errno = renameErrno;
        return failWithErrno(error, "rename to " + m_path);
    }
    // Syncing the folder makes the rename itself durable; if this fails, the new content is
    // already in place and only its durability is unconfirmed.
    const int folder = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return failWithErrno(error, "open folder of " + m_path);
    }
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced || failWithErrno(error, "fsync folder of " + m_path);
}

bool write(const std::string& path, std::string_view content, mode_t mode, std::string* error)
{
    Writer writer(path, mode, error);
    if (!writer.isOpen()) {
        return false;
    }
    // The result is not checked here because a failed write is latched and makes commit fail.
    writer.append(content);
    return writer.commit(error);
}

} // namespace tamblin::platform::atomic_file

#include <csignal>
#include <filesystem>

namespace tamblin::platform::atomic_file {

void removeStaleTemporaries(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    std::error_code error;
    for (fs::directory_iterator it(target.has_parent_path() ? target.parent_path() : fs::path("."), error), end;
         !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        // strtol stops at the "-" before the counter, so "f.tmp-412-0" gives 412.
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        // Signal 0 only probes whether the process exists: ESRCH means there is no such process,
        // so the file is left over; any other error, such as EPERM, keeps the file.
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

} // namespace tamblin::platform::atomic_file
