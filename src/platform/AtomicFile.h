#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace tamblin::platform::atomic_file {

// Replaces the file's content so that a crash at any moment leaves either the
// old or the new content: write a temporary file beside it, fsync it, rename
// it over the target and fsync the folder. The file gets the given mode.
// On failure answers false, leaves the target untouched and, if given, puts
// the reason in error.
bool write(const std::string& path, std::string_view content, mode_t mode, std::string* error = nullptr);

// The same for content that arrives in pieces (a download): the pieces go to
// a temporary file beside the target, and commit() syncs it and renames it
// over the target. Until then the target keeps its old content (or stays
// absent); without a successful commit the temporary file is removed.
class Writer {
public:
    // Creates the temporary file; if that fails, isOpen() is false and the
    // reason is in error.
    Writer(std::string path, mode_t mode, std::string* error = nullptr);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // False once a piece could not be written; commit() then fails too.
    bool append(std::string_view piece);
    bool commit(std::string* error = nullptr);

private:
    void discard();

    std::string m_path;
    std::string m_temporary;
    mode_t m_mode;
    int m_fd = -1;
    int m_writeErrno = 0;
};

} // namespace tamblin::platform::atomic_file

namespace tamblin::platform::atomic_file {

// Removes temporary files that writers of this path left behind when they
// died mid-write (their process no longer exists).
void removeStaleTemporaries(const std::string& path);

} // namespace tamblin::platform::atomic_file
