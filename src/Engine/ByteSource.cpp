/*
 * Two byte sources: one walks a string_view by an offset, the other reads a regular file through a
 * 4 KB buffer. The file source measures the file once when it opens and counts the bytes it hands
 * out, so its remaining() comes from that measure and not from the file as it is now. A read
 * drains the buffer first, sends a large remainder straight into the caller's memory, and refills
 * the buffer for any smaller tail.
 */
#include "Engine/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamblin::engine {

bool MemoryByteSource::read(void* to, size_t count)
{
    // A refused read moves nothing, so the caller may still try a smaller count.
    if (count > remaining())
        return false;
    // An empty view may have a null data pointer, and memcpy must not get one even for zero bytes.
    if (count)
        std::memcpy(to, m_bytes.data() + m_at, count);
    m_at += count;
    return true;
}

FileByteSource::FileByteSource(const std::string& path)
    : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), m_buffer(std::make_unique_for_overwrite<char[]>(kBufferSize))
{
    struct stat info { };
    // A directory, pipe or device is closed here as well, so isOpen() is false for it and its
    // st_size is never trusted as a length.
    if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
    // The size is taken once; remaining() later counts down from it whatever happens to the file.
    m_size = m_fd >= 0 ? uint64_t(info.st_size) : 0;
}

FileByteSource::~FileByteSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// read(2) until `count` bytes came or the file ended; answers the bytes read.
size_t readFully(int fd, char* to, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, to + done, count - done);
        // An interrupted call is retried; any other error or the end of the file ends the loop
        // with a short count.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

} // namespace

bool FileByteSource::refill()
{
    // Returns false only when nothing more came, at the end of the file or on an error.
    m_bufferAt = 0;
    m_bufferEnd = readFully(m_fd, m_buffer.get(), kBufferSize);
    return m_bufferEnd > 0;
}

bool FileByteSource::read(void* to, size_t count)
{
    if (m_fd < 0 || count > remaining())
        return false;
    char* out = static_cast<char*>(to);
    // With 100 bytes buffered: count 10000 takes 100, then 9900 >= 4096 goes straight to the
    // caller; count 3000 takes 100, then the loop refills for the other 2900.
    const size_t buffered = std::min(count, m_bufferEnd - m_bufferAt);
    if (buffered)
        std::memcpy(out, m_buffer.get() + m_bufferAt, buffered);
    m_bufferAt += buffered;
    size_t done = buffered;
    // The remainder can only be positive when the buffer was drained, so reading past it keeps the
    // bytes in file order.
    if (count - done >= kBufferSize) {
        // The file may have shrunk since it was measured.
        const size_t direct = readFully(m_fd, out + done, count - done);
        done += direct;
    }
    while (done < count) {
        // After a short direct read this refill also finds the end, so the loop stops.
        if (m_bufferAt == m_bufferEnd && !refill())
            break;
        const size_t part = std::min(count - done, m_bufferEnd - m_bufferAt);
        std::memcpy(out + done, m_buffer.get() + m_bufferAt, part);
        m_bufferAt += part;
        done += part;
    }
    // Bytes from a short read are still counted as consumed, so a false answer leaves remaining()
    // lower.
    m_consumed += done;
    return done == count;
}

} // namespace tamblin::engine
