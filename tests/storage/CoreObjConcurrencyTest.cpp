#include "storage/CoreObj.h"

#include "platform/ManualRunLoop.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tamblin::storage {
namespace {

// Upload workers save while the main thread keeps changing the registry. The
// lists are only touched on the main thread; every save must hold parallel
// lists of one length, and the final save the final registry.
TEST(CoreObjConcurrency, WorkersSaveWhileMainThreadChangesRegistry)
{
    test::TempDir dir;
    platform::ManualRunLoop mainLoop;
    platform::UserDefaults defaults(dir.file("defaults.json"));
    CoreObj store(defaults, &mainLoop);

    std::atomic<int> workersRunning{3};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                store.SaveUserData();
            }
            workersRunning.fetch_sub(1);
        });
    }

    int added = 0;
    while (workersRunning.load() > 0) {
        const std::string name = "project_" + std::to_string(added++);
        store.projectList().push_back(name);
        store.projectIDList().push_back("-1");
        store.projectStatusList().push_back("to_create");
        store.AddProjectFromUser(name);
        if (added % 3 == 0) {
            store.MoveObjectAtIndexToEndOfList(0);
        }
        if (added % 5 == 0) {
            store.projectStatusList().back() = "uploading";
        }
        mainLoop.waitAndRun(std::chrono::milliseconds(1));
    }
    for (std::thread& worker : workers) {
        worker.join();
    }

    const platform::UserDefaults& written = defaults;
    const auto names = written.stringList("projectList");
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->size(), written.stringList("projectIDList")->size());
    EXPECT_EQ(names->size(), written.stringList("projectStatusList")->size());

    store.SaveUserData();
    platform::UserDefaults reloaded(dir.file("defaults.json"));
    EXPECT_EQ(reloaded.stringList("projectList"), store.projectList());
    EXPECT_EQ(reloaded.stringList("projectStatusList"), store.projectStatusList());
    EXPECT_EQ(reloaded.stringList("projectUserList")->size(), static_cast<std::size_t>(added));
}

} // namespace
} // namespace tamblin::storage
