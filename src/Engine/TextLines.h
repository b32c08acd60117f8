#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tamblin::engine {

// Reads a text file line by line through a fixed buffer, so that memory stays
// flat however large the file. Lines are handed over without their "\n".
// Only regular files open (a device or a pipe could feed it forever), and a
// line longer than kMaxLineLength ends the reading as an error.
class TextLines {
public:
    static constexpr size_t kMaxLineLength = size_t(1) << 20;

    explicit TextLines(const std::string& path) : m_file(openRegularFile(path), &std::fclose) { }

    bool isOpen() const { return m_file != nullptr; }

    // Calls visit(line) for every line until it answers false; answers
    // whether every line was visited (a read error also answers false).
    template <class Visitor> bool forEach(Visitor&& visit)
    {
        // Small files get a buffer of their own size.
        std::fseek(m_file.get(), 0, SEEK_END);
        const long fileSize = std::ftell(m_file.get());
        std::rewind(m_file.get());
        const size_t bufferSize = fileSize >= 0 ? std::min(kBufferSize, size_t(fileSize) + 1) : kBufferSize;
        auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
        std::string carried; // a line cut by the end of the buffer
        for (;;) {
            const size_t filled = std::fread(buffer.get(), 1, bufferSize, m_file.get());
            if (filled == 0)
                break;
            const char* at = buffer.get();
            const char* end = at + filled;
            // Zero bytes are rare: one look over the buffer spares a look
            // over every line.
            const bool hasZero = std::memchr(at, '\0', filled) != nullptr;
            while (at < end) {
                const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
                if (!newline) {
                    if (carried.size() + size_t(end - at) > kMaxLineLength)
                        return false;
                    carried.append(at, size_t(end - at));
                    break;
                }
                std::string_view line(at, size_t(newline - at));
                if (!carried.empty()) {
                    carried.append(line);
                    line = cText(carried);
                } else if (hasZero) {
                    line = cText(line);
                }
                if (!visit(line))
                    return false;
                carried.clear();
                at = newline + 1;
            }
        }
        if (std::ferror(m_file.get()))
            return false;
        return carried.empty() || visit(cText(carried));
    }

private:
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

    // A line ends at its first zero byte, as it does for the C string
    // functions the format was written for.
    static std::string_view cText(std::string_view line)
    {
        const void* zero = std::memchr(line.data(), '\0', line.size());
        return zero ? line.substr(0, size_t(static_cast<const char*>(zero) - line.data())) : line;
    }

    static constexpr size_t kBufferSize = size_t(1) << 18;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> m_file;
};

} // namespace tamblin::engine
