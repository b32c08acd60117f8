#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamblin::engine {

// Reads a text file line by line through a fixed buffer, so that memory stays
// flat however large the file. Lines are handed over without their "\n".
// Only regular files open (a device or a pipe could feed it forever). A line
// longer than kMaxLineLength is passed over, in pieces through the same
// buffer, when the reader says it would ignore a line so begun (a comment, a
// keyword it does not know); any other ends the reading as an error, with the
// reason in failure().
class TextLines {
public:
    static constexpr size_t kMaxLineLength = size_t(1) << 20;
    // Bytes that may be read past the end of a block (they hold nothing of
    // the file's), so that a reader can take several characters at a time.
    static constexpr size_t kReadablePastBlock = 72;

    explicit TextLines(const std::string& path) : m_file(openRegularFile(path), &std::fclose) { }

    bool isOpen() const { return m_file != nullptr; }

    // Asked with the first bytes of an over-long line: true when the reader
    // would ignore the line anyway.
    void setIgnoredLineTest(std::function<bool(std::string_view head)> ignored) { m_ignored = std::move(ignored); }
    // Why the last reading stopped short, when the file was at fault.
    const std::string& failure() const { return m_failure; }

    // Calls visit(line) for every line until it answers false; answers
    // whether every line was visited (a read error also answers false).
    template <class Visitor> bool forEach(Visitor&& visit)
    {
        return forEachBlock([&](const char* at, const char* end) {
            // Zero bytes are rare: one look over the block spares a look
            // over every line.
            const bool hasZero = std::memchr(at, '\0', size_t(end - at)) != nullptr;
            while (at < end) {
                const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
                const std::string_view line(at, size_t(newline - at));
                if (!visit(hasZero ? cText(line) : line))
                    return false;
                at = newline + 1;
            }
            return true;
        });
    }

    // Calls visit(begin, end) with the file in blocks of whole lines until it
    // answers false: every block ends with "\n" (one is added after a last
    // line without it), which lets a reader scan up to the line end without
    // looking for it first. A line still ends at its first zero byte: that
    // is the reader's to honour (cText). Answers whether the whole file was
    // visited; a read error or a line over kMaxLineLength answers false.
    template <class Visitor> bool forEachBlock(Visitor&& visit)
    {
        // Small files get a buffer of their own size (and room for the
        // added line end).
        std::fseek(m_file.get(), 0, SEEK_END);
        const long fileSize = std::ftell(m_file.get());
        std::rewind(m_file.get());
        size_t capacity = fileSize >= 0 ? std::min(kBufferSize, size_t(fileSize) + 1) : kBufferSize;
        auto buffer = std::make_unique_for_overwrite<char[]>(capacity + 1 + kReadablePastBlock);
        size_t carried = 0; // the start of a line cut by the end of the buffer
        m_failure.clear();
        for (;;) {
            if (carried == capacity) {
                // One line fills the buffer: it grows, up to the longest line.
                if (capacity > kMaxLineLength) {
                    if (!passOverLongLine(buffer.get(), capacity, carried))
                        return false;
                    continue;
                }
                const size_t larger = std::min(capacity * 2, kMaxLineLength + 1);
                auto grown = std::make_unique_for_overwrite<char[]>(larger + 1 + kReadablePastBlock);
                std::memcpy(grown.get(), buffer.get(), carried);
                buffer = std::move(grown);
                capacity = larger;
            }
            const size_t filled = carried + std::fread(buffer.get() + carried, 1, capacity - carried, m_file.get());
            // Room for the added line end, and the bytes readable past it.
            std::memset(buffer.get() + filled, 0, 1 + kReadablePastBlock);
            if (filled == carried)
                break;
            const char* begin = buffer.get();
            const char* lastNewline = static_cast<const char*>(memrchr(begin, '\n', filled));
            const size_t whole = lastNewline ? size_t(lastNewline - begin) + 1 : 0;
            if (whole > 0 && !visit(begin, begin + whole))
                return false;
            carried = filled - whole;
            std::memmove(buffer.get(), begin + whole, carried);
        }
        if (std::ferror(m_file.get()))
            return false;
        if (carried > kMaxLineLength && !passOverLongLine(buffer.get(), capacity, carried))
            return false;
        if (carried == 0)
            return true;
        buffer[carried] = '\n';
        return visit(buffer.get(), buffer.get() + carried + 1);
    }

    // A line ends at its first zero byte, as it does for the C string
    // functions the format was written for.
    static std::string_view cText(std::string_view line)
    {
        const void* zero = std::memchr(line.data(), '\0', line.size());
        return zero ? line.substr(0, size_t(static_cast<const char*>(zero) - line.data())) : line;
    }

private:
    // The buffer is full with the start of one line: when the reader ignores
    // such a line, reads on through the buffer to the line's end and keeps
    // what follows it (in `carried`); otherwise notes why and answers false.
    bool passOverLongLine(char* buffer, size_t capacity, size_t& carried)
    {
        const std::string_view head(buffer, std::min<size_t>(carried, 32));
        if (!m_ignored || !m_ignored(head)) {
            std::string shown;
            for (const char c : head.substr(0, 16))
                shown += (c >= 0x20 && c < 0x7f) ? c : '?';
            m_failure = "a line longer than " + std::to_string(kMaxLineLength) + " bytes that holds data (\"" + shown + "...\")";
            return false;
        }
        for (;;) {
            const size_t got = std::fread(buffer, 1, capacity, m_file.get());
            if (got == 0) {
                carried = 0;
                return !std::ferror(m_file.get());
            }
            const char* newline = static_cast<const char*>(std::memchr(buffer, '\n', got));
            if (newline) {
                carried = got - size_t(newline - buffer) - 1;
                std::memmove(buffer, newline + 1, carried);
                return true;
            }
        }
    }

    // Opened without blocking, so that naming a pipe cannot hang the reader.
    static std::FILE* openRegularFile(const std::string& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        struct stat info { };
        std::FILE* file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::fdopen(fd, "rb") : nullptr;
        if (!file)
            ::close(fd);
        return file;
    }

    static constexpr size_t kBufferSize = size_t(1) << 18;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
    std::function<bool(std::string_view)> m_ignored;
    std::string m_failure;
};

} // namespace tamblin::engine
