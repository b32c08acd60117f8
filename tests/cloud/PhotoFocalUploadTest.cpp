#include "PhotoSceneService.h"
#include "WorkflowHarness.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace tamblin::test {
namespace {

// The focal each registration request carried, in the order sent.
std::vector<std::string> focalsSent(StandInServices& standIn)
{
    std::vector<std::string> focals;
    for (const auto& request : standIn.services().photoScene().received()) {
        if (request.command != "file") {
            continue;
        }
        for (const auto& [name, value] : request.fields) {
            if (name == "focal[0]") {
                focals.push_back(value);
            }
        }
    }
    return focals;
}

// An imported project's "focal" file gives each photo its own focal, its
// empty lines (and missing ones) the device's usual 39; a capture without
// the file sends 39 with every photo, as it always has.
TEST(PhotoFocalUpload, EachPhotoIsRegisteredWithItsOwnFocal)
{
    struct Row {
        const char* name;
        const char* focalFile; // nullptr: no file
        std::vector<std::string> sent;
    };
    const Row rows[] = {
        {"imported", "27.04\n\n50\n", {"27.04", "39", "50", "39"}},
        {"captured", nullptr, {"39", "39", "39", "39"}},
    };
    for (const Row& row : rows) {
        WorkflowHarness h;
        const int index = h.capture(row.name, 4);
        if (row.focalFile != nullptr) {
            writeFile(h.folder(row.name) + "/focal", row.focalFile);
        }
        h.workflow->Submit(row.name);
        ASSERT_TRUE(h.drainWorkers()) << row.name;
        EXPECT_EQ(h.status(index), "processing") << row.name;
        EXPECT_EQ(focalsSent(h.standIn), row.sent) << row.name;
    }
}

} // namespace
} // namespace tamblin::test
