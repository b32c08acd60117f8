// A writer process saving over and over is killed at random moments; after
// every kill the file must hold one whole saved state, never a torn one.
#include "platform/UserDefaults.h"

#include "support/FolderWatch.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tamblin::platform {
namespace {

// State n: a counter, a text and a list whose length and entries follow n, so
// a mix of two states cannot pass for one.
void writeState(UserDefaults& defaults, std::int64_t n)
{
    UserDefaults::StringList list;
    for (std::int64_t i = 0; i < n % 97 + 20; ++i) {
        list.push_back("project-" + std::to_string(n) + "-" + std::to_string(i) + "-padding-padding-padding");
    }
    defaults.setStringList("list", std::move(list));
    defaults.setString("text", "state-" + std::to_string(n));
    defaults.setInteger("n", n);
}

::testing::AssertionResult isWholeState(const UserDefaults& defaults, std::int64_t* n)
{
    const auto counter = defaults.integer("n");
    if (!counter) {
        return ::testing::AssertionFailure() << "no counter";
    }
    *n = *counter;
    if (defaults.string("text") != "state-" + std::to_string(*n)) {
        return ::testing::AssertionFailure() << "text does not match state " << *n;
    }
    const auto list = defaults.stringList("list");
    if (!list || static_cast<std::int64_t>(list->size()) != *n % 97 + 20) {
        return ::testing::AssertionFailure() << "list length does not match state " << *n;
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i] != "project-" + std::to_string(*n) + "-" + std::to_string(i) + "-padding-padding-padding") {
            return ::testing::AssertionFailure() << "list entry " << i << " does not match state " << *n;
        }
    }
    return ::testing::AssertionSuccess();
}

ino_t inodeOf(const std::string& path)
{
    struct stat info { };
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

[[noreturn]] void writerProcess(const std::string& file, std::int64_t start)
{
    UserDefaults defaults(file);
    for (std::int64_t n = start;; ++n) {
        writeState(defaults, n);
        defaults.synchronize();
    }
}

TEST(DefaultsDurability, KilledWriterLeavesOldOrNewStateNeverATornOne)
{
    test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    {
        UserDefaults initial(file);
        writeState(initial, 1);
        ASSERT_TRUE(initial.synchronize());
    }

    std::mt19937 random(20261212);
    // Once a new writer has landed a save, the kill falls at a random point
    // of the writes that follow.
    std::uniform_int_distribution<int> delayMicros(0, 3000);
    constexpr int kKills = 300;
    std::int64_t lastSeen = 1;
    int statesChecked = 0;
    test::FolderWatch watch(dir.path());
    for (int kill = 0; kill < kKills; ++kill) {
        const ino_t inodeBefore = inodeOf(file);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writerProcess(file, lastSeen + 1);
        }
        // Each save renames a new file over the old one, so the inode changes.
        ASSERT_TRUE(watch.waitUntil([&] { return inodeOf(file) != inodeBefore; }, std::chrono::seconds(20)))
            << "the writer saved nothing within 20 s";
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        UserDefaults reloaded(file);
        std::int64_t n = 0;
        ASSERT_TRUE(isWholeState(reloaded, &n)) << "after kill " << kill;
        ASSERT_GT(n, lastSeen) << "the saved state did not move forward after kill " << kill;
        lastSeen = n;
        ++statesChecked;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
    }
    std::cout << "durability: " << kKills << " kills, " << statesChecked << " states checked whole, last state " << lastSeen
              << "\n";
    RecordProperty("kills", kKills);
    RecordProperty("statesChecked", statesChecked);
}

} // namespace
} // namespace tamblin::platform
