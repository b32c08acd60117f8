#pragma once

#include <string>

namespace tamblin::cloud {

// Reads photo files one after another into one buffer that is sized from
// each file and kept: an upload of 200 photos of a few megabytes touches the
// memory of the largest once rather than fresh memory for every photo.
class PhotoReader {
public:
    // The file's bytes replace the buffer's; false with the reason otherwise
    // (the buffer is then empty).
    bool read(const std::string& path, std::string* error = nullptr);
    const std::string& bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace tamblin::cloud
