/*
 * Tests ExtractArchiveToFolder, which unpacks a tar archive into a destination folder and returns
 * 1 on success or 0 on refusal. The archives come from the system tar or from TarBuilder, which
 * writes arbitrary entries through libarchive. After a refusal, nothing outside the destination
 * may change, whatever was written inside it is removed, and what was there before stays. Limits
 * on bytes and entry count are passed as ExtractionLimits or come from the settings' defaults when
 * omitted. The results are compared through treeOf and modeOf.
 */
#include "storage/ArchiveExtraction.h"

#include "support/TempDir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace tamblin::storage {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The first field limits bytes and the second limits entries, so this allows 1 << 20 = 1048576
// bytes and 100 entries.
constexpr ExtractionLimits kGenerous{1 << 20, 100};

mode_t modeOf(const std::string& path)
{
    // The zeroed stat gives mode 0 if lstat fails. lstat does not follow links, so a symlink's own
    // mode is read.
    struct stat info { };
    ::lstat(path.c_str(), &info);
    // The mask keeps the permission and set-id bits and drops the file type.
    return info.st_mode & 07777;
}

std::set<std::string> treeOf(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    // The error_code overloads end the walk quietly, for example on a missing folder, giving an
    // empty set instead of an exception.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Names are relative to the folder, so nested entries read like textures/tex_0.jpg.
        names.insert(fs::relative(it->path(), folder).string());
    }
    return names;
}

// Writes a pax tar archive entry by entry, so tests can make entries that no
// honest tool would.
class TarBuilder {
public:
    explicit TarBuilder(const std::string& path) : m_archive(archive_write_new())
    {
        // The size-patching test relies on the archive's first 512 bytes being the header of its
        // only entry.
        archive_write_set_format_pax_restricted(m_archive);
        archive_write_open_filename(m_archive, path.c_str());
    }
    // Closing writes the archive's end, so the file is complete only once the builder is
    // destroyed. The tests therefore scope each builder before extracting.
    ~TarBuilder()
    {
        archive_write_close(m_archive);
        archive_write_free(m_archive);
    }
    TarBuilder& file(const std::string& path, const std::string& content) { return add(path, AE_IFREG, 0644, content, {}, {}); }
    TarBuilder& symlink(const std::string& path, const std::string& target) { return add(path, AE_IFLNK, 0777, {}, target, {}); }
    // A hard link is a regular-file entry that names its target, and it carries no data of its
    // own.
    TarBuilder& hardlink(const std::string& path, const std::string& target) { return add(path, AE_IFREG, 0644, {}, {}, target); }
    TarBuilder& device(const std::string& path) { return add(path, AE_IFCHR, 0666, {}, {}, {}); }
    TarBuilder& folder(const std::string& path) { return add(path, AE_IFDIR, 0755, {}, {}, {}); }

private:
    TarBuilder& add(const std::string& path, unsigned type, int mode, const std::string& content,
                    const std::string& symlinkTarget, const std::string& hardlinkTarget)
    {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, path.c_str());
        archive_entry_set_filetype(entry, type);
        archive_entry_set_perm(entry, static_cast<mode_t>(mode));
        // The size is set before the header is written, because the header records it.
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        if (!symlinkTarget.empty()) {
            archive_entry_set_symlink(entry, symlinkTarget.c_str());
        }
        if (!hardlinkTarget.empty()) {
            archive_entry_set_hardlink(entry, hardlinkTarget.c_str());
            archive_entry_set_size(entry, 0);
        }
        archive_write_header(m_archive, entry);
        if (!content.empty()) {
            archive_write_data(m_archive, content.data(), content.size());
        }
        archive_entry_free(entry);
        return *this;
    }

    // The writer is owned here and closed and freed in the destructor.
    archive* m_archive;
};

TEST(ArchiveExtraction, SystemTarArchivesExtractWithContentAndSafeModes)
{
    TempDir dir;
    const std::string source = dir.file("source");
    fs::create_directories(source + "/textures");
    writeFile(source + "/tex.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // 30000 bytes make an entry spanning many 512-byte blocks.
    writeFile(source + "/textures/tex_0.jpg", std::string(30000, '\x7f'));
    ::chmod((source + "/tex.obj").c_str(), 0600);
    ::chmod((source + "/textures").c_str(), 0700);
    // Tar keeps whole seconds; a whole-second time survives the round trip.
    ASSERT_EQ(test::runShell("touch -d @1362647103 '" + source + "/tex.obj'"), 0);

    struct Case {
        const char* name;
        const char* tarFlags;
    };
    // The same tree is packed plain, with gzip and with xz, and extraction must read each.
    for (const Case& c : {Case{"plain", "-cf"}, Case{"gzip", "-czf"}, Case{"xz", "-cJf"}}) {
        const std::string archive = dir.file(std::string("mesh-") + c.name + ".tar");
        ASSERT_EQ(test::runShell(std::string("tar ") + c.tarFlags + " '" + archive + "' -C '" + source + "' tex.obj textures"),
                  0);
        const std::string destination = dir.file(std::string("out-") + c.name);
        fs::create_directories(destination);

        // ARCHIVE_EXTRACT_TIME asks for the stored modification times to be kept.
        ASSERT_EQ(ExtractArchiveToFolder(destination, archive, true, ARCHIVE_EXTRACT_TIME, kGenerous), 1) << c.name;
        EXPECT_EQ(readFile(destination + "/tex.obj"), readFile(source + "/tex.obj")) << c.name;
        EXPECT_EQ(readFile(destination + "/textures/tex_0.jpg"), readFile(source + "/textures/tex_0.jpg")) << c.name;
        // Modes are set whatever the archive held: the 0600 file and 0700 folder come out as 0644
        // and 0755.
        EXPECT_EQ(modeOf(destination + "/tex.obj"), 0644u) << c.name;
        EXPECT_EQ(modeOf(destination + "/textures/tex_0.jpg"), 0644u) << c.name;
        EXPECT_EQ(modeOf(destination + "/textures"), 0755u) << c.name;
        // The whole-second time set by touch must come back unchanged.
        EXPECT_EQ(fs::last_write_time(destination + "/tex.obj"), fs::last_write_time(source + "/tex.obj")) << c.name;
    }
}

TEST(ArchiveExtraction, MissingOrDamagedArchiveFails)
{
    TempDir dir;
    // A missing archive and 5000 bytes of junk both return 0.
    EXPECT_EQ(ExtractArchiveToFolder(dir.path(), dir.file("missing.tar"), true, 0, kGenerous), 0);
    writeFile(dir.file("junk.tar"), std::string(5000, 'j'));
    EXPECT_EQ(ExtractArchiveToFolder(dir.path(), dir.file("junk.tar"), true, 0, kGenerous), 0);
}

TEST(ArchiveExtraction, HostileArchivesFailAndLeaveNothingBehind)
{
    struct Case {
        const char* name;
        // build writes entries, given the builder and the path of a folder beside the destination.
        std::function<void(TarBuilder&, const std::string& outside)> build;
        ExtractionLimits limits;
    };
    // For the limit cases: 5000 bytes against 1000 for one entry; 600 + 600 = 1200 against 1000 in
    // all, though each entry fits; and 4 entries against 3.
    const Case cases[] = {
        {"absolute path", [](TarBuilder& t, const std::string& outside) { t.file(outside + "/evil.txt", "pwned"); }, kGenerous},
        {"dot-dot entry", [](TarBuilder& t, const std::string&) { t.file("../outside/evil.txt", "pwned"); }, kGenerous},
        {"dot-dot inside path",
         [](TarBuilder& t, const std::string&) { t.file("tex.obj", "ok").file("sub/../../outside/evil.txt", "pwned"); },
         kGenerous},
        {"symlink then write through it",
         [](TarBuilder& t, const std::string& outside) { t.symlink("link", outside).file("link/evil.txt", "pwned"); }, kGenerous},
        {"relative symlink out",
         [](TarBuilder& t, const std::string&) { t.symlink("link", "../outside").file("link/evil.txt", "pwned"); }, kGenerous},
        {"hard link out",
         [](TarBuilder& t, const std::string& outside) {
             // The first entry links tex.obj to a file outside, and the next writes tex.obj again.
             // Extracting it through the link would overwrite target.txt.
             t.hardlink("tex.obj", outside + "/target.txt").file("tex.obj", "pwned");
         },
         kGenerous},
        {"device file", [](TarBuilder& t, const std::string&) { t.device("dev"); }, kGenerous},
        {"oversized entry", [](TarBuilder& t, const std::string&) { t.file("tex_0.jpg", std::string(5000, 'x')); },
         ExtractionLimits{1000, 100}},
        {"too much in all",
         [](TarBuilder& t, const std::string&) { t.file("a", std::string(600, 'a')).file("b", std::string(600, 'b')); },
         ExtractionLimits{1000, 100}},
        {"too many entries",
         [](TarBuilder& t, const std::string&) { t.file("a", "1").file("b", "2").file("c", "3").file("d", "4"); },
         ExtractionLimits{1 << 20, 3}},
        {"too much after folders were made",
         [](TarBuilder& t, const std::string&) {
             // a.jpg fits the limit at 600 bytes, so textures/deep is made for it. Then b.jpg
             // brings the total to 1200, so the folders made for a.jpg must go as well.
             t.file("textures/deep/a.jpg", std::string(600, 'a')).file("textures/deep/b.jpg", std::string(600, 'b'));
         },
         ExtractionLimits{1000, 100}},
        {"dot entry", [](TarBuilder& t, const std::string&) { t.file(".", "replaces the folder"); }, kGenerous},
        {"dot component", [](TarBuilder& t, const std::string&) { t.file("tex.obj", "ok").file("sub/./x", "x"); }, kGenerous},
        {"empty component", [](TarBuilder& t, const std::string&) { t.file("tex.obj", "ok").file("sub//x", "x"); }, kGenerous},
    };
    // Each case gets fresh outside and destination folders, side by side, with target.txt in
    // outside.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string outside = dir.file("outside");
        const std::string destination = dir.file("project");
        fs::create_directories(outside);
        fs::create_directories(destination);
        writeFile(outside + "/target.txt", "original");
        {
            TarBuilder builder(dir.file("hostile.tar"));
            // The builder's scope ends before extraction, so the archive is complete when read.
            c.build(builder, outside);
        }
        EXPECT_EQ(ExtractArchiveToFolder(destination, dir.file("hostile.tar"), true, ARCHIVE_EXTRACT_TIME, c.limits), 0)
            << c.name;
        // outside must hold target.txt alone, with its text unchanged, whether the case wrote
        // there, linked there or overwrote through a link.
        EXPECT_EQ(treeOf(outside), std::set<std::string>{"target.txt"}) << c.name;
        EXPECT_EQ(readFile(outside + "/target.txt"), "original") << c.name;
        // What the extraction wrote before it was refused is gone again.
        EXPECT_TRUE(fs::is_directory(destination)) << c.name;
        // Even entries accepted before the refusal, such as tex.obj in the dot-dot-inside-path
        // case, must be gone.
        EXPECT_EQ(treeOf(destination), std::set<std::string>{}) << c.name;
    }
}

// A caller that passes no limits of its own gets the settings' defaults,
// which must be safe alone: a tiny archive that declares a 300 MiB entry is
// refused at its header, before anything is written.
TEST(ArchiveExtraction, DefaultLimitsRefuseAnEntryOfHundredsOfMegabytes)
{
    TempDir dir;
    {
        TarBuilder builder(dir.file("small.tar"));
        builder.file("tex.obj", "v");
    }
    // The header's size field (12 octal digits at 124) and its checksum
    // (at 148, counted with itself as blanks).
    std::string tar = readFile(dir.file("small.tar"));
    ASSERT_GE(tar.size(), 512u);
    const std::string size = "02260000000"; // 300 MiB in octal
    tar.replace(124, size.size(), size);
    tar.replace(148, 8, "        ");
    unsigned sum = 0;
    // Sum every byte of the first 512-byte header while the checksum field holds blanks.
    for (std::size_t i = 0; i < 512; ++i) {
        sum += static_cast<unsigned char>(tar[i]);
    }
    char checksum[8];
    // Six octal digits go in; the NUL that follows fills the seventh byte, and the eighth keeps
    // the blank written above.
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    tar.replace(148, 7, std::string(checksum, 6) + '\0');
    // Keeping only the header and one data block makes a 1024-byte file that declares 300 MiB.
    writeFile(dir.file("declared.tar"), tar.substr(0, 1024));

    // stderr is captured to check that the refusal names the byte limit.
    testing::internal::CaptureStderr();
    // Passing no limits argument means the defaults apply.
    EXPECT_EQ(ExtractArchiveToFolder(dir.file("project"), dir.file("declared.tar"), true, 0), 0);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("byte limit"), std::string::npos) << report;
    // The entry is refused at its header, so not even its one byte of content appears.
    EXPECT_FALSE(fs::exists(dir.file("project/tex.obj")));
}

TEST(ArchiveExtraction, RefusedExtractionKeepsWhatWasThereBefore)
{
    TempDir dir;
    const std::string destination = dir.file("project");
    fs::create_directories(destination + "/textures");
    writeFile(destination + "/scene.3dp", "package");
    {
        TarBuilder builder(dir.file("mesh.tar"));
        // Three good entries come before one named .., so the refusal arrives after files and a
        // new folder were written.
        builder.file("tex.obj", "v 0 0 0\n").file("textures/tex_0.jpg", "jpeg").file("textures/new/x", "x").file("..", "x");
    }
    EXPECT_EQ(ExtractArchiveToFolder(destination, dir.file("mesh.tar"), true, 0, kGenerous), 0);
    // Only what existed before survives: scene.3dp and textures. tex.obj, tex_0.jpg and
    // textures/new are all gone.
    EXPECT_EQ(treeOf(destination), (std::set<std::string>{"scene.3dp", "textures"}));
    EXPECT_EQ(readFile(destination + "/scene.3dp"), "package");

    // A destination the extraction made itself goes too.
    EXPECT_EQ(ExtractArchiveToFolder(dir.file("new/project"), dir.file("mesh.tar"), true, 0, kGenerous), 0);
    EXPECT_FALSE(fs::exists(dir.file("new/project")));
}

TEST(ArchiveExtraction, FolderEntriesMayEndInASlash)
{
    TempDir dir;
    {
        TarBuilder builder(dir.file("mesh.tar"));
        // The trailing slash on a folder entry must not be taken as an empty component, which
        // sub//x shows is refused.
        builder.folder("textures/").file("textures/tex_0.jpg", "jpeg");
    }
    ASSERT_EQ(ExtractArchiveToFolder(dir.path(), dir.file("mesh.tar"), true, 0, kGenerous), 1);
    EXPECT_EQ(readFile(dir.file("textures/tex_0.jpg")), "jpeg");
}

TEST(ArchiveExtraction, SymlinkAlreadyInTheFolderIsNotFollowed)
{
    TempDir dir;
    const std::string outside = dir.file("outside");
    const std::string destination = dir.file("project");
    fs::create_directories(outside);
    fs::create_directories(destination);
    // textures is already a symlink in the destination, pointing at outside.
    fs::create_directory_symlink(outside, destination + "/textures");
    {
        TarBuilder builder(dir.file("mesh.tar"));
        builder.file("textures/tex_0.jpg", "pwned");
    }
    // textures/tex_0.jpg would be written through that link, so the extraction is refused and
    // outside stays empty.
    EXPECT_EQ(ExtractArchiveToFolder(destination, dir.file("mesh.tar"), true, 0, kGenerous), 0);
    EXPECT_TRUE(treeOf(outside).empty());
}

} // namespace
} // namespace tamblin::storage
