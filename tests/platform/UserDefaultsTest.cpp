/*
 * Tests UserDefaults, a keyed store of strings, booleans, integers and string lists kept in a JSON
 * file. synchronize writes the file, and constructing the store reads it. A file that cannot be
 * read as a JSON object is renamed aside with .damaged- in its name, and the store starts empty.
 * Values of types the store does not hold are dropped without that. Texts that are not UTF-8 are
 * saved as base64 objects so they reload byte for byte, and observers hear the key of each change.
 */
#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace tamblin::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> damagedFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Set-aside files are found by the .damaged- marker anywhere in their name.
        if (entry.path().filename().string().find(".damaged-") != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

TEST(UserDefaults, TypedValuesSurviveSynchronizeAndReload)
{
    test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    {
        UserDefaults defaults(file);
        // Non-ASCII text and embedded quotes must survive JSON escaping on the round trip.
        defaults.setString("text", "héllo \"quoted\"");
        defaults.setBool("flag", true);
        defaults.setInteger("count", -42);
        defaults.setStringList("list", {"a", "", "c"});
        // An empty list is stored and reads back as an empty list, not as absent.
        defaults.setStringList("empty", {});
        defaults.setString("gone", "x");
        // Removed before synchronize, the key is never written.
        defaults.remove("gone");
        ASSERT_TRUE(defaults.synchronize());
    }
    // A fresh store reads the file the first store wrote before going out of scope.
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.string("text"), "héllo \"quoted\"");
    EXPECT_EQ(reloaded.boolean("flag"), true);
    EXPECT_EQ(reloaded.integer("count"), -42);
    EXPECT_EQ(reloaded.stringList("list"), (UserDefaults::StringList{"a", "", "c"}));
    EXPECT_EQ(reloaded.stringList("empty"), UserDefaults::StringList{});
    EXPECT_FALSE(reloaded.contains("gone"));
    // A value of another type reads as absent.
    EXPECT_FALSE(reloaded.boolean("text").has_value());
    EXPECT_FALSE(reloaded.stringList("count").has_value());

    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The file must be readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UserDefaults, DamagedFileIsSetAsideAndStoreStartsEmpty)
{
    // Each case pairs a name for failure messages with the whole content of the file.
    const std::pair<std::string, std::string> cases[] = {
        {"garbage", "\x01\x02 not json at all"},
        {"truncated", R"({"projectList": ["a", "b")"},
        {"not an object", R"(["projectList"])"},
        {"empty", ""},
    };
    for (const auto& [name, content] : cases) {
        test::TempDir dir;
        const std::string file = dir.file("defaults.json");
        test::writeFile(file, content);
        UserDefaults defaults(file);
        // None of these yields projectList, not even the truncated text that begins with it.
        EXPECT_FALSE(defaults.contains("projectList")) << name;
        const auto aside = damagedFilesIn(dir.path());
        ASSERT_EQ(aside.size(), 1u) << name;
        // The set-aside copy keeps the content byte for byte, while the original name is gone.
        EXPECT_EQ(test::readFile(aside.front()), content) << name;
        EXPECT_FALSE(fs::exists(file)) << name;
        // The store still works and writes a fresh file.
        defaults.setBool("ok", true);
        EXPECT_TRUE(defaults.synchronize()) << name;
        // A new store reading the same path sees the value just saved.
        EXPECT_EQ(UserDefaults(file).boolean("ok"), true) << name;
    }
}

TEST(UserDefaults, UnsupportedValuesAreSkippedNotFatal)
{
    test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    // Objects, non-whole numbers and lists of mixed types are dropped on load while plain strings
    // stay. A file that parses is not set aside.
    test::writeFile(file, R"({"nested": {"a": 1}, "real": 1.5, "mixed": ["a", 2], "kept": "yes"})");
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.contains("nested"));
    EXPECT_FALSE(defaults.contains("real"));
    EXPECT_FALSE(defaults.contains("mixed"));
    EXPECT_EQ(defaults.string("kept"), "yes");
    EXPECT_TRUE(damagedFilesIn(dir.path()).empty());
}

// A text may be any bytes (a project name taken from a file name); saving
// must keep it byte for byte, and keep UTF-8 texts plain strings.
TEST(UserDefaults, TextsThatAreNotUtf8SurviveSynchronizeAndReload)
{
    // Each text breaks UTF-8 in its own way, so none can be written as a JSON string.
    const std::string texts[] = {
        "caf\xe9", // Latin-1
        "cut \xe2\x82", // a sequence cut short
        "\xc0\xaf", // an overlong "/"
        "\xed\xa0\x80", // a surrogate half
        "\xf4\x90\x80\x80", // past U+10FFFF
        "\xff\xfe",
    };
    test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    {
        UserDefaults defaults(file);
        for (std::size_t i = 0; i < std::size(texts); ++i) {
            defaults.setString("text" + std::to_string(i), texts[i]);
        }
        // The list mixes a plain text, a text that is not UTF-8 and a valid four-byte sequence.
        defaults.setStringList("list", {"plain", texts[0], "\xf0\x9f\x98\x80"});
        defaults.setString("unicode", "h\xc3\xa9llo \xf0\x9f\x98\x80");
        defaults.setBool("flag", true);
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reloaded(file);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(reloaded.string("text" + std::to_string(i)), texts[i]) << i;
    }
    EXPECT_EQ(reloaded.stringList("list"), (UserDefaults::StringList{"plain", texts[0], "\xf0\x9f\x98\x80"}));
    EXPECT_EQ(reloaded.boolean("flag"), true);
    const std::string written = test::readFile(file);
    // Valid UTF-8, including four-byte sequences, is written raw inside a plain JSON string.
    EXPECT_NE(written.find("\"unicode\": \"h\xc3\xa9llo \xf0\x9f\x98\x80\""), std::string::npos) << written;
    // Inside the list, the text that is not UTF-8 follows "plain" as an object with a base64 key.
    // The match also pins the file's indentation, so any change in layout breaks it.
    EXPECT_NE(written.find("\"plain\",\n    {\n      \"base64\": \"Y2Fm6Q==\""), std::string::npos) << written;
    // A file mixing plain and base64 texts reloads without being taken as damaged.
    EXPECT_TRUE(damagedFilesIn(dir.path()).empty());
}

TEST(UserDefaults, KeyThatIsNotUtf8IsLeftOutAndTheRestWritten)
{
    test::TempDir dir;
    const std::string file = dir.file("defaults.json");
    {
        UserDefaults defaults(file);
        defaults.setString("kept", "yes");
        defaults.setString("bad\xff", "lost");
        // synchronize reports false when a key is not UTF-8, yet still writes the other keys.
        EXPECT_FALSE(defaults.synchronize());
    }
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.string("kept"), "yes");
    // The key that could not be saved is absent after reload.
    EXPECT_FALSE(reloaded.contains("bad\xff"));
}

TEST(UserDefaults, ObserversHearEveryChangeUntilRemoved)
{
    test::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    std::vector<std::string> heard;
    const auto id = defaults.addObserver([&](const std::string& key) { heard.push_back(key); });
    defaults.setBool("a", true);
    defaults.setString("b", "x");
    defaults.remove("b");
    // Removing a key that was never set notifies nobody, whereas removing b notified its observer.
    defaults.remove("never-set");
    // After removeObserver the callback hears nothing, so c is missing from heard.
    defaults.removeObserver(id);
    defaults.setBool("c", true);
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "b"}));
}

TEST(UserDefaults, UnwritableFolderReportsFailure)
{
    // No folder can be created under /proc, so writing the file must fail.
    UserDefaults defaults("/proc/tamblin-no-such-folder/defaults.json");
    defaults.setBool("a", true);
    EXPECT_FALSE(defaults.synchronize());
}

} // namespace
} // namespace tamblin::platform
