/*
 * Tests FileUtil's helpers. Project names are built from local time, from the real clock or from a
 * held wall clock. The file tests cover creating, removing and renaming folders and files and
 * appending text. Dotted versions are compared by number, and the system version decides the
 * backup-exclusion attribute. Decompression must accept both gzip and plain input, enforce an
 * inflated-size cap and leave no partial output on failure. Tests that change process-wide state
 * (TZ, the held wall clock, the shared Settings) restore it before they return, so later tests see
 * the usual values.
 */
#include "storage/FileUtil.h"

#include "platform/Settings.h"
#include "platform/WallClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/xattr.h>

namespace tamblin::storage {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Sets the process time zone for one test.
class ScopedTimeZone {
public:
    // Keeps any earlier TZ so it can be restored; tzset makes the new zone apply to later
    // local-time conversions.
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        // Puts back the saved TZ, or removes TZ when nothing was saved, then calls tzset again.
        if (m_old.empty()) {
            unsetenv("TZ");
        } else {
            setenv("TZ", m_old.c_str(), 1);
        }
        tzset();
    }

private:
    std::string m_old;
};

// timegm reads the fields as UTC whatever TZ is set; tm_year counts from 1900 and tm_mon counts
// from zero.
long long utcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_sec = second;
    return static_cast<long long>(timegm(&moment));
}

TEST(FileUtil, ProjectNamesUseLocalTime)
{
    {
        ScopedTimeZone utc("UTC0");
        EXPECT_EQ(FileUtil::projectNameFor(utcSeconds(2013, 3, 7, 9, 5, 3)), "2013_03_07_09_05_03");
        EXPECT_EQ(FileUtil::projectNameFor(utcSeconds(2026, 12, 31, 23, 59, 59)), "2026_12_31_23_59_59");
    }
    {
        // In POSIX TZ syntax the sign is inverted, so "XYZ-9" is nine hours ahead of UTC: 00:05:03
        // UTC reads as 09:05:03 local.
        ScopedTimeZone plusNine("XYZ-9");
        EXPECT_EQ(FileUtil::projectNameFor(utcSeconds(2013, 3, 7, 0, 5, 3)), "2013_03_07_09_05_03");
    }
    // A four-digit year, five two-digit fields and five underscores give 4 + 10 + 5 = 19
    // characters.
    EXPECT_EQ(FileUtil().CreateNameForProject().size(), 19u);
}

TEST(FileUtil, ProjectNamesFollowAHeldWallClock)
{
    ScopedTimeZone utc("UTC0");
    // While the clock is held, names use the held moment; advancing 61 seconds moves both the
    // minute and the second on by one.
    platform::wall_clock::hold(utcSeconds(2013, 3, 7, 9, 5, 3));
    EXPECT_EQ(FileUtil().CreateNameForProject(), "2013_03_07_09_05_03");
    platform::wall_clock::advance(61);
    EXPECT_EQ(FileUtil().CreateNameForProject(), "2013_03_07_09_06_04");
    platform::wall_clock::release();
    // Once released, a name can fall on either side of a second boundary, so both readings are
    // accepted.
    const std::time_t before = std::time(nullptr);
    const std::string name = FileUtil().CreateNameForProject();
    const std::time_t after = std::time(nullptr);
    EXPECT_TRUE(name == FileUtil::projectNameFor(before) || name == FileUtil::projectNameFor(after)) << name;
}

TEST(FileUtil, FoldersRemovalAndRenaming)
{
    TempDir dir;
    FileUtil files;
    const std::string project = dir.file("a/b/2013_03_07_09_05_03");
    // The missing parents a and b are created along with the project folder.
    EXPECT_TRUE(files.CreateFolder(project));
    writeFile(project + "/keep", "x");
    EXPECT_FALSE(files.CreateFolder(project)); // exists: no, and unchanged
    EXPECT_EQ(readFile(project + "/keep"), "x");
    writeFile(dir.file("file"), "f");
    // A path already taken by a regular file is not turned into a folder.
    EXPECT_FALSE(files.CreateFolder(dir.file("file")));

    files.CreateDirectory(project); // a folder is there: nothing happens
    EXPECT_EQ(readFile(project + "/keep"), "x");
    // CreateDirectory creates missing parents as well.
    files.CreateDirectory(dir.file("c/d"));
    EXPECT_TRUE(fs::is_directory(dir.file("c/d")));

    EXPECT_TRUE(files.RenameFile(project + "/keep", project + "/kept"));
    EXPECT_EQ(readFile(project + "/kept"), "x");
    EXPECT_FALSE(files.RenameFile(dir.file("missing"), dir.file("other")));

    // Removal deletes a whole tree; the second call answers false because nothing is left.
    EXPECT_TRUE(files.RemoveFile(dir.file("a")));
    EXPECT_FALSE(fs::exists(dir.file("a")));
    EXPECT_FALSE(files.RemoveFile(dir.file("a")));
}

TEST(FileUtil, AppendTextCreatesThenAppends)
{
    TempDir dir;
    FileUtil files;
    files.AppendText("a", dir.file("metadata"));
    files.AppendText("b", dir.file("metadata"));
    files.AppendText("0.1,0.2,0.3,0.9\n", dir.file("metadata"));
    // The pieces are written as given, with nothing added between them.
    EXPECT_EQ(readFile(dir.file("metadata")), "ab0.1,0.2,0.3,0.9\n");
}

TEST(FileUtil, DottedVersionsCompareNumerically)
{
    struct Case {
        const char* left;
        const char* right;
        int sign;
    };
    // Components compare as numbers: "10.2" is greater than "5.1" although text order would say
    // less, and a trailing ".0" changes nothing.
    const Case cases[] = {{"5.1", "5.1", 0},   {"5.0.1", "5.1", -1}, {"10.2", "5.1", 1},
                          {"5.1", "5.1.0", 0}, {"6.0", "5.1", 1},    {"5.0", "5.1", -1}};
    for (const Case& c : cases) {
        const int result = compareDottedVersions(c.left, c.right);
        // Only the sign of the result is specified, so it is reduced to -1, 0 or 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left << " vs " << c.right;
    }
}

bool hasAttribute(const std::string& path, const char* name)
{
    char value = 0;
    // getxattr returns the value's size and fails if the value is longer than one byte, so this is
    // true only for a one-byte value.
    return getxattr(path.c_str(), name, &value, 1) == 1;
}

TEST(FileUtil, BackupExclusionFollowsTheSystemVersion)
{
    TempDir dir;
    struct Case {
        const char* version;
        bool answer;
        const char* attribute; // the attribute expected afterwards, or none
    };
    // Below 5.0.1 the answer is no and nothing is set. Exactly 5.0.1 gets the legacy attribute,
    // and 5.1 or later gets the newer exclusion attribute.
    const Case cases[] = {
        {"5.0", false, nullptr},
        {"4.3.3", false, nullptr},
        {"5.0.1", true, kLegacyBackupAttribute},
        {"5.1", true, kBackupExclusionAttribute},
        {"6.0", true, kBackupExclusionAttribute},
        {"10.2", true, kBackupExclusionAttribute},
    };
    // Some file systems keep no user attributes; the exclusion is then a no-op.
    const std::string probe = dir.file("probe");
    writeFile(probe, "");
    // Probes whether this file system stores user attributes at all.
    const bool attributesWork = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;

    for (const Case& c : cases) {
        const std::string item = dir.file(std::string("item-") + c.version);
        writeFile(item, "");
        // Only the legacy case is skipped where attributes cannot be stored; the other cases must
        // still give their answer there.
        if (c.attribute == kLegacyBackupAttribute && !attributesWork) {
            continue;
        }
        EXPECT_EQ(FileUtil::addSkipBackupAttributeToItemAtURL(item, c.version), c.answer) << c.version;
        if (attributesWork) {
            EXPECT_EQ(hasAttribute(item, kBackupExclusionAttribute), c.attribute == kBackupExclusionAttribute) << c.version;
            EXPECT_EQ(hasAttribute(item, kLegacyBackupAttribute), c.attribute == kLegacyBackupAttribute) << c.version;
        }
    }
    // A missing item answers false even for a version that would otherwise get the attribute.
    EXPECT_FALSE(FileUtil::addSkipBackupAttributeToItemAtURL(dir.file("missing"), "10.2"));
}

class DecompressFileTest : public ::testing::Test {
protected:
    TempDir dir;
    FileUtil files;
    std::string text;

    void SetUp() override
    {
        // 3000 distinct lines give a text large enough to compress well and to test the size caps.
        for (int i = 0; i < 3000; ++i) {
            text += "<SHOT hash=\"" + std::to_string(i * 7919) + "\" name=\"image_" + std::to_string(i) + "\"/>\n";
        }
        writeFile(dir.file("scene.txt"), text);
        // The system gzip writes the compressed copy, while scene.txt stays as plain input; a
        // failure stops the test before it runs.
        ASSERT_EQ(test::runShell("gzip -c '" + dir.file("scene.txt") + "' > '" + dir.file("scene.3dp") + "'"), 0);
    }
};

TEST_F(DecompressFileTest, InflatesWhatTheSystemGzipWrote)
{
    // An existing destination is replaced by the inflated text, not appended to.
    writeFile(dir.file("scene"), "old content to be replaced");
    EXPECT_TRUE(files.DecompressFile(dir.file("scene.3dp"), dir.file("scene")));
    EXPECT_EQ(readFile(dir.file("scene")), text);
}

TEST_F(DecompressFileTest, PlainInputPassesThrough)
{
    // Input without gzip framing is copied unchanged.
    EXPECT_TRUE(files.DecompressFile(dir.file("scene.txt"), dir.file("scene")));
    EXPECT_EQ(readFile(dir.file("scene")), text);
}

TEST_F(DecompressFileTest, WithoutACapTheSettingCapsTheInflatedSize)
{
    // The package text is about 150 kB; a cap below it refuses the file.
    const platform::Settings saved = platform::Settings::shared();
    platform::Settings capped = saved;
    // With no cap argument, DecompressFile reads the shared setting. A cap of size - 1 refuses the
    // file and a cap equal to the size accepts it, so the limit is inclusive.
    capped.set(platform::setting::kArchiveMaxInflatedBytes, std::to_string(text.size() - 1));
    platform::Settings::setShared(capped);
    writeFile(dir.file("scene"), "old");
    EXPECT_FALSE(files.DecompressFile(dir.file("scene.3dp"), dir.file("scene")));
    // A refused file also removes the old destination.
    EXPECT_FALSE(fs::exists(dir.file("scene")));
    capped.set(platform::setting::kArchiveMaxInflatedBytes, std::to_string(text.size()));
    platform::Settings::setShared(capped);
    EXPECT_TRUE(files.DecompressFile(dir.file("scene.3dp"), dir.file("scene")));
    platform::Settings::setShared(saved);
    // The default is a quarter of a gigabyte.
    EXPECT_EQ(platform::Settings().integer(platform::setting::kArchiveMaxInflatedBytes), 256 << 20);
}

TEST_F(DecompressFileTest, FailuresLeaveNoPartialDestinationAndSayWhy)
{
    const std::string compressed = readFile(dir.file("scene.3dp"));
    // Half of the gzip stream ends before its end marker, so it reads as truncated.
    writeFile(dir.file("truncated.3dp"), compressed.substr(0, compressed.size() / 2));
    const struct {
        const char* name;
        std::string source;
        std::uintmax_t cap;
        const char* reason;
        bool keepsWhatWasThere; // nothing was read, so nothing was replaced
    } cases[] = {
        {"truncated", dir.file("truncated.3dp"), 1u << 20, "is truncated or damaged", false},
        {"missing", dir.file("missing.3dp"), 1u << 20, "cannot open", true},
        {"over the cap", dir.file("scene.3dp"), 1000, "inflates to more than 1000 bytes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("scene"), "old");
        std::string error;
        // The 1u << 20 cap is larger than the text, so only truncation or the missing source fails
        // in those cases; a cap of 1000 fails on size.
        EXPECT_FALSE(files.DecompressFile(c.source, dir.file("scene"), c.cap, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A missing source is never read, so "old" stays; every other failure removes the
        // destination.
        EXPECT_EQ(fs::exists(dir.file("scene")), c.keepsWhatWasThere);
    }
}

} // namespace
} // namespace tamblin::storage
