#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tamblin::engine {

// Bytes read front to back, with the count of bytes still ahead known in
// advance, so that a reader can check a count before it allocates for it.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t remaining() const = 0;
    // Copies the next `count` bytes; false (and nothing dependable in `to`)
    // when fewer are left.
    virtual bool read(void* to, size_t count) = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : m_bytes(bytes) { }
    uint64_t remaining() const override { return m_bytes.size() - m_at; }
    bool read(void* to, size_t count) override;

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

// Reads a file through a small buffer; large reads go straight into the
// caller's memory.
class FileByteSource final : public ByteSource {
public:
    explicit FileByteSource(const std::string& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    uint64_t remaining() const override { return m_size - m_consumed; }
    bool read(void* to, size_t count) override;

private:
    bool refill();

    // Small: whatever a large read finds in it is copied once more.
    static constexpr size_t kBufferSize = 4 * 1024;
    int m_fd = -1;
    uint64_t m_size = 0;
    uint64_t m_consumed = 0;
    std::unique_ptr<char[]> m_buffer;
    size_t m_bufferAt = 0;
    size_t m_bufferEnd = 0;
};

} // namespace tamblin::engine
