/*
 * Reads one photo file with POSIX calls into the kept buffer: the buffer is sized from fstat, then
 * filled by repeated reads until that size is reached.
 */
#include "cloud/PhotoReader.h"

#include "platform/Failure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamblin::cloud {

bool PhotoReader::read(const std::string& path, std::string* error)
{
    m_bytes.clear();
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return platform::fail(error, "cannot open " + path + ": " + std::strerror(errno));
    }
    struct stat status { };
    // Only regular files are read; the size fstat reports is the number of bytes expected.
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return platform::fail(error, path + " is not a readable file");
    }
    // Within the capacity the earlier photos left, this allocates nothing.
    m_bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < m_bytes.size()) {
        const ssize_t got = ::read(file, m_bytes.data() + done, m_bytes.size() - done);
        // A read interrupted by a signal is simply repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before the fstat size; either way the buffer is emptied rather
        // than left holding part of a photo.
        if (got <= 0) {
            // The reason is taken before close, which could change errno.
            const std::string reason = got < 0 ? std::strerror(errno) : "it became shorter while read";
            close(file);
            m_bytes.clear();
            return platform::fail(error, "cannot read " + path + ": " + reason);
        }
        done += static_cast<std::size_t>(got);
    }
    close(file);
    return true;
}

} // namespace tamblin::cloud
