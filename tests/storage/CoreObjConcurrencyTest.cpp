#include "storage/CoreObj.h"

#include "platform/ManualRunLoop.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tamblin::storage {
namespace {

// Upload workers save while the main thread keeps changing the registry. The
// lists are only touched on the main thread; every save must hold parallel
// lists of one length and never an older registry than the save before it
// (the user list only grows here), and the final save the final registry.
TEST(CoreObjConcurrency, WorkersSaveWhileMainThreadChangesRegistry)
{
    test::TempDir dir;
    platform::ManualRunLoop mainLoop;
    platform::UserDefaults defaults(dir.file("defaults.json"));
    CoreObj store(defaults, &mainLoop);

    // A save sets the lists in order; the user list is its last. Saves are
    // one at a time, so at that moment the store holds one whole save.
    struct Save {
        std::size_t names, identifiers, statuses, users;
    };
    std::mutex savesMutex;
    std::vector<Save> saves;
    defaults.addObserver([&](const std::string& key) {
        if (key != "projectUserList") {
            return;
        }
        const Save save{defaults.stringList("projectList").value_or(platform::UserDefaults::StringList{}).size(),
                        defaults.stringList("projectIDList").value_or(platform::UserDefaults::StringList{}).size(),
                        defaults.stringList("projectStatusList").value_or(platform::UserDefaults::StringList{}).size(),
                        defaults.stringList("projectUserList").value_or(platform::UserDefaults::StringList{}).size()};
        std::lock_guard lock(savesMutex);
        saves.push_back(save);
    });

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

    ASSERT_FALSE(saves.empty());
    std::size_t users = 0;
    for (std::size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "save " << i << " of " << saves.size());
        EXPECT_EQ(saves[i].identifiers, saves[i].names);
        EXPECT_EQ(saves[i].statuses, saves[i].names);
        EXPECT_GE(saves[i].users, users) << "an older registry written over a newer one";
        users = saves[i].users;
    }

    store.SaveUserData();
    platform::UserDefaults reloaded(dir.file("defaults.json"));
    EXPECT_EQ(reloaded.stringList("projectList"), store.projectList());
    EXPECT_EQ(reloaded.stringList("projectStatusList"), store.projectStatusList());
    EXPECT_EQ(reloaded.stringList("projectUserList")->size(), static_cast<std::size_t>(added));
}

} // namespace
} // namespace tamblin::storage
