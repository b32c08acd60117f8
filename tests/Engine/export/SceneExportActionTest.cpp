// The window's "Export..." action: the file the person chooses is written,
// a cancelled choice writes nothing, and a failure is told in an alert.
#include "Engine/view/SceneExportAction.h"
#include "Engine/SampleScene.h"
#include "platform/Alerts.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;
using tamblin::test::TempDir;

struct ActionCase {
    const char* name;
    // What the person picks in the save dialog ("" cancels), below the test folder.
    const char* chosen;
    const char* written;
    const char* alertPart;
};

TEST(SceneExportAction, WritesTheChosenFileOrSaysWhyNot)
{
    const ActionCase cases[] = {
        {"glb chosen", "t.glb", "t.glb", "The scene was written to "},
        {"no extension means glb", "trex", "trex.glb", "The scene was written to "},
        {"zip chosen", "t.zip", "t.zip", "The scene was written to "},
        {"cancelled", "", nullptr, nullptr},
        {"folder gone", "gone/t.glb", nullptr, "The scene could not be exported: the folder "},
    };
    for (const ActionCase& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const std::string project = dir.file("BestTrex");
        fs::create_directory(project);
        ASSERT_TRUE(StageSampleScene(TAMBLIN_RESOURCE_DIR, "BestTrex", project));
        platform::RecordingAlerts alerts;
        platform::Alerts::setShared(&alerts);

        QWidget window;
        QMenu menu(&window);
        std::string suggested;
        QAction* action = addSceneExportAction(menu, window, {project, "BestTrex"}, [&](QWidget*, const std::string& path) {
            suggested = path;
            return std::string(test.chosen).empty() ? std::string() : dir.file(test.chosen);
        });
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), "Export...");
        action->trigger();
        platform::Alerts::setShared(nullptr);

        EXPECT_EQ(fs::path(suggested).filename(), "BestTrex.glb");
        if (test.written) {
            EXPECT_GT(fs::file_size(dir.file(test.written)), 10000u);
        }
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files.size(), test.written ? 2u : 1u) << ::testing::PrintToString(files);
        if (!test.alertPart) {
            EXPECT_TRUE(alerts.shown().empty());
            continue;
        }
        ASSERT_EQ(alerts.shown().size(), 1u);
        EXPECT_EQ(alerts.shown()[0].alert.title, "Export");
        EXPECT_EQ(alerts.shown()[0].alert.message.rfind(test.alertPart, 0), 0u) << alerts.shown()[0].alert.message;
        if (test.written) {
            // The sample has one texture, and the count reads as a person would say it.
            EXPECT_NE(alerts.shown()[0].alert.message.find(" triangles, 1 texture)."), std::string::npos)
                << alerts.shown()[0].alert.message;
        }
    }
}

} // namespace
} // namespace tamblin::engine
