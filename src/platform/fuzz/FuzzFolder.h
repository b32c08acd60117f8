#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace tamblin::fuzz {

// A private folder for the files the readers are given; made once per
// process and removed at exit (the readers take paths, not bytes).
inline const std::string& folder()
{
    // Never destroyed, so that the clean-up at exit can still read it.
    static const std::string* path = [] {
        std::string pattern = "/tmp/tamblin-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return new std::string(pattern);
    }();
    static const int cleanup = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*path, ignored);
    });
    (void)cleanup;
    return *path;
}

inline std::string writeInput(const std::string& name, std::string_view bytes)
{
    const std::string path = folder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

} // namespace tamblin::fuzz
