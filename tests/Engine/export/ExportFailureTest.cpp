// An export that cannot be completed says why and leaves no file behind:
// neither a partial one nor a temporary one, and an older file of that name
// stays as it was.
#include "Engine/SampleScene.h"
#include "Engine/export/SceneExport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;
using tamblin::test::readFile;
using tamblin::test::TempDir;
using tamblin::test::writeFile;

// While it lives, this thread obeys file permissions even as root: without
// this an unwritable folder could not be tested in a root container.
class PermissionChecksOn {
public:
    PermissionChecksOn()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        m_saved = syscall(SYS_capget, &m_header, m_data) == 0;
        if (!m_saved)
            return;
        __user_cap_data_struct lowered[2] = {m_data[0], m_data[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        syscall(SYS_capset, &m_header, lowered);
    }
    ~PermissionChecksOn()
    {
        if (m_saved)
            syscall(SYS_capset, &m_header, m_data);
    }
    PermissionChecksOn(const PermissionChecksOn&) = delete;
    PermissionChecksOn& operator=(const PermissionChecksOn&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_data[2]{};
    bool m_saved = false;
};

// While it lives, no file of this process may grow past `bytes`: the write
// fails as on a full disk (with "File too large" instead of "No space left").
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_saved.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

struct FailureCase {
    const char* name;
    // Prepares the project and output folders; answers the output path.
    std::function<std::string(const TempDir& dir, const std::string& project)> prepare;
    // Holds the condition while the export runs.
    std::function<std::shared_ptr<void>()> during;
    const char* expected;
};

std::string stageTrex(const std::string& project)
{
    EXPECT_TRUE(StageSampleScene(TAMBLIN_RESOURCE_DIR, "BestTrex", project));
    return project;
}

std::vector<std::string> temporaries(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

TEST(SceneExportFailures, SayWhyAndLeaveNoPartialFile)
{
    const std::vector<FailureCase> cases = {
        {"project without a mesh", [](const TempDir& dir, const std::string&) { return dir.file("out/scene.glb"); }, nullptr,
         "the project has no mesh"},
        {"unreadable mesh cache",
         [](const TempDir& dir, const std::string& project) {
             writeFile(project + "/tex.msh", "HSEM\xff\xff\xff\xff");
             return dir.file("out/scene.glb");
         },
         nullptr, "cannot be exported"},
        {"output folder missing",
         [](const TempDir& dir, const std::string& project) {
             stageTrex(project);
             return dir.file("out/missing/scene.glb");
         },
         nullptr, "does not exist"},
        {"output folder read-only",
         [](const TempDir& dir, const std::string& project) {
             stageTrex(project);
             fs::permissions(dir.file("out"), fs::perms::owner_read | fs::perms::owner_exec);
             return dir.file("out/scene.zip");
         },
         [] { return std::make_shared<PermissionChecksOn>(); }, "Permission denied"},
        {"disk full",
         [](const TempDir& dir, const std::string& project) {
             stageTrex(project);
             return dir.file("out/scene.glb");
         },
         [] { return std::make_shared<FileSizeLimit>(16 * 1024); }, "cannot write"},
    };
    for (const FailureCase& failure : cases) {
        SCOPED_TRACE(failure.name);
        TempDir dir;
        const std::string project = dir.file("project");
        fs::create_directory(project);
        fs::create_directory(dir.file("out"));
        // A file of the same name from an earlier export must survive.
        writeFile(dir.file("out/scene.glb"), "earlier export");
        writeFile(dir.file("out/scene.zip"), "earlier export");
        const std::string out = failure.prepare(dir, project);
        const auto format = ExportFormatOfPath(out);
        ASSERT_TRUE(format);

        std::string error;
        std::optional<ExportSummary> summary;
        {
            const std::shared_ptr<void> condition = failure.during ? failure.during() : nullptr;
            summary = ExportProjectScene({project, out, *format, "scene"}, {}, &error);
        }
        EXPECT_FALSE(summary);
        EXPECT_NE(error.find(failure.expected), std::string::npos) << error;
        if (fs::exists(out)) {
            EXPECT_EQ(readFile(out), "earlier export");
        }
        EXPECT_EQ(temporaries(fs::path(out).parent_path()), std::vector<std::string>{});
        fs::permissions(dir.file("out"), fs::perms::owner_all);
    }
}

} // namespace
} // namespace tamblin::engine
