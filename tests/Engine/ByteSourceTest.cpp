// A file read through FileByteSource in reads of every size, small ones
// served from its buffer and large ones straight into the caller's memory,
// must give the file's bytes in order, as MemoryByteSource gives them from
// memory.
#include "Engine/ByteSource.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tamblin::engine {
namespace {

TEST(ByteSource, FileAndMemoryGiveTheSameBytesInReadsOfEverySize)
{
    test::TempDir dir;
    std::mt19937 random(5);
    std::string bytes(300'000, '\0');
    for (char& byte : bytes)
        byte = char(random());
    const std::string path = dir.file("bytes");
    test::writeFile(path, bytes);

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        FileByteSource file(path);
        MemoryByteSource memory(bytes);
        ASSERT_TRUE(file.isOpen());
        size_t at = 0;
        while (at < bytes.size()) {
            // Counts, small and large, and the buffer's size either side.
            const size_t sizes[] = {1, 4, 17, 4095, 4096, 4097, 60'000, 150'000};
            const size_t count = std::min(sizes[random() % std::size(sizes)], bytes.size() - at);
            std::vector<char> fromFile(count), fromMemory(count);
            ASSERT_TRUE(file.read(fromFile.data(), count)) << "at " << at << ", " << count << " bytes";
            ASSERT_TRUE(memory.read(fromMemory.data(), count));
            ASSERT_EQ(std::string(fromFile.begin(), fromFile.end()), bytes.substr(at, count)) << "at " << at;
            ASSERT_EQ(fromMemory, fromFile);
            at += count;
            ASSERT_EQ(file.remaining(), bytes.size() - at);
        }
        char one = 0;
        EXPECT_FALSE(file.read(&one, 1));
        EXPECT_FALSE(memory.read(&one, 1));
    }
}

TEST(ByteSource, FileCutShortAfterOpeningFailsTheReadThatNeedsItsEnd)
{
    test::TempDir dir;
    const std::string path = dir.file("bytes");
    test::writeFile(path, std::string(100'000, 'x'));
    FileByteSource file(path);
    ASSERT_TRUE(file.isOpen());
    test::writeFile(path, std::string(50'000, 'y'));
    std::vector<char> into(60'000);
    EXPECT_FALSE(file.read(into.data(), into.size()));
}

} // namespace
} // namespace tamblin::engine
