/*
 * Exercises CoreObj over a UserDefaults file in a fresh temporary folder: the built-in defaults of
 * an empty store, saving, failed saves, reloading, partial and unmarked data, the three membership
 * sets and moves on the parallel lists. Each test builds a UserDefaults on the fixture's path and
 * a CoreObj on it with a null run loop. It changes the lists through the reference accessors and
 * then reads the result back through a second UserDefaults on the same path. Loading depends on
 * the "TambliniPAD" marker key: with it the stored values are read, and without it the store keeps
 * its built-in defaults.
 */
#include "storage/CoreObj.h"

#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamblin::storage {
namespace {

using platform::UserDefaults;
using List = CoreObj::List;

class CoreObjTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Members are initialised in declaration order, so dir exists before file asks it for a path;
    // each test gets its own folder and file.
    std::string file = dir.file("defaults.json");
};

TEST_F(CoreObjTest, EmptyStoreStartsWithDefaultsAndSaveWritesAllTenValues)
{
    UserDefaults defaults(file);
    // A null run loop is enough here because these tests make every call from one thread.
    CoreObj store(defaults, nullptr);
    EXPECT_EQ(store.deviceToken(), "NoToken");
    EXPECT_TRUE(store.firstLaunch());
    EXPECT_TRUE(store.firstCapture());
    EXPECT_FALSE(store.giroIsActive());
    // Pointers to the six list references let one check cover them all.
    for (List* list : {&store.projectList(), &store.projectIDList(), &store.projectStatusList(), &store.projectOutsideList(),
                       &store.projectSampleList(), &store.projectUserList()}) {
        EXPECT_TRUE(list->empty());
    }

    store.SaveUserData();
    const UserDefaults saved(file);
    // The save writes the marker key with its own name as the value, and a later load requires
    // that marker.
    EXPECT_EQ(saved.string("TambliniPAD"), "TambliniPAD");
    EXPECT_EQ(saved.string("deviceToken"), "NoToken");
    EXPECT_EQ(saved.boolean("firstLaunch"), true);
    EXPECT_EQ(saved.boolean("firstCapture"), true);
    EXPECT_EQ(saved.boolean("giroIsActive"), false);
    for (const char* key :
         {"projectList", "projectIDList", "projectStatusList", "projectOutsideList", "projectSampleList", "projectUserList"}) {
        // Empty lists are written as present, empty values, so stringList returns an empty list
        // rather than nullopt.
        EXPECT_EQ(saved.stringList(key), List{}) << key;
    }
}

TEST_F(CoreObjTest, ASaveThatDoesNotReachTheDiskSaysSoAndTheNextOneWithRoomSucceeds)
{
    UserDefaults defaults(file);
    CoreObj store(defaults, nullptr);
    // The file's place taken by a folder: the atomic rename over it fails,
    // as a full disk fails the write before it.
    std::filesystem::create_directories(file + "/in-the-way");
    store.projectList() = {"2026_12_13_01_00_00"};
    std::string error;
    EXPECT_FALSE(store.SaveUserData(&error));
    // The error text must name the file that could not be written.
    EXPECT_NE(error.find(file), std::string::npos) << error;

    // With the obstacle gone, the next save writes the whole in-memory registry, including the
    // list set before the failed save.
    std::filesystem::remove_all(file);
    EXPECT_TRUE(store.SaveUserData(&error));
    EXPECT_EQ(UserDefaults(file).stringList("projectList"), List{"2026_12_13_01_00_00"});
}

TEST_F(CoreObjTest, SavedRegistryLoadsBack)
{
    {
        UserDefaults defaults(file);
        CoreObj store(defaults, nullptr);
        store.projectList() = {"BestTrex", "2013_03_07_09_05_03"};
        store.projectIDList() = {"-3", "-1"};
        store.projectStatusList() = {"downloaded", "to_create"};
        // Membership of the sample and user sets is stored as separate lists and must survive the
        // round trip as well.
        store.AddProjectSample("BestTrex");
        store.AddProjectFromUser("2013_03_07_09_05_03");
        store.setDeviceToken("<abcd 1234>");
        store.setFirstLaunch(false);
        store.setGiroIsActive(true);
        store.SaveUserData();
    }
    UserDefaults defaults(file);
    CoreObj loaded(defaults, nullptr);
    EXPECT_EQ(loaded.projectList(), (List{"BestTrex", "2013_03_07_09_05_03"}));
    EXPECT_EQ(loaded.projectIDList(), (List{"-3", "-1"}));
    EXPECT_EQ(loaded.projectStatusList(), (List{"downloaded", "to_create"}));
    EXPECT_TRUE(loaded.ProjectIsSample("BestTrex"));
    EXPECT_TRUE(loaded.ProjectIsFromUser("2013_03_07_09_05_03"));
    EXPECT_EQ(loaded.deviceToken(), "<abcd 1234>");
    EXPECT_FALSE(loaded.firstLaunch());
    // firstCapture was never set, so its default of true is saved and loaded back.
    EXPECT_TRUE(loaded.firstCapture());
    EXPECT_TRUE(loaded.giroIsActive());
}

TEST_F(CoreObjTest, PartialDataLoadsWhatIsThere)
{
    {
        UserDefaults defaults(file);
        defaults.setString("TambliniPAD", "TambliniPAD");
        defaults.setStringList("projectList", {"a", "b"});
        defaults.setStringList("projectIDList", {"-1", "77"});
        defaults.setStringList("projectStatusList", {"to_create", "processing"});
        defaults.setBool("firstCapture", true);
        // synchronize writes the keys to the file before the inner UserDefaults goes away.
        defaults.synchronize();
    }
    UserDefaults defaults(file);
    CoreObj store(defaults, nullptr);
    EXPECT_EQ(store.projectList(), (List{"a", "b"}));
    EXPECT_EQ(store.projectStatusList(), (List{"to_create", "processing"}));
    EXPECT_TRUE(store.projectOutsideList().empty());
    EXPECT_TRUE(store.projectSampleList().empty());
    // With the marker present, absent flags read as no and an absent token as none.
    EXPECT_FALSE(store.firstLaunch());
    EXPECT_TRUE(store.firstCapture());
    // An absent token reads as the empty string, not as the "NoToken" default of an unmarked
    // store.
    EXPECT_EQ(store.deviceToken(), "");

    // Without the marker nothing is read.
    test::TempDir other;
    // A separate temporary folder keeps this unmarked store away from the file written above.
    UserDefaults unmarked(other.file("defaults.json"));
    unmarked.setStringList("projectList", {"x"});
    CoreObj fresh(unmarked, nullptr);
    EXPECT_TRUE(fresh.projectList().empty());
    EXPECT_EQ(fresh.deviceToken(), "NoToken");
}

TEST_F(CoreObjTest, MembershipSetsAnswerWhetherTheyChanged)
{
    UserDefaults defaults(file);
    CoreObj store(defaults, nullptr);
    struct SetOps {
        const char* name;
        bool (CoreObj::*add)(const std::string&);
        bool (CoreObj::*test)(const std::string&) const;
        bool (CoreObj::*remove)(const std::string&);
        // The list accessor shows the stored entries, so the check below proves that a duplicate
        // add keeps one entry.
        List& (CoreObj::*list)();
    };
    const SetOps sets[] = {
        {"outside", &CoreObj::AddProjectFromOutside, &CoreObj::ProjectComeFormOutside, &CoreObj::RemoveOutsideProjectFromList,
         &CoreObj::projectOutsideList},
        {"sample", &CoreObj::AddProjectSample, &CoreObj::ProjectIsSample, &CoreObj::RemoveSampleProjectFromList,
         &CoreObj::projectSampleList},
        {"user", &CoreObj::AddProjectFromUser, &CoreObj::ProjectIsFromUser, &CoreObj::RemoveUserProjectFromList,
         &CoreObj::projectUserList},
    };
    for (const SetOps& set : sets) {
        EXPECT_TRUE((store.*set.add)("guanyin")) << set.name;
        // A second add of the same text answers false and adds nothing.
        EXPECT_FALSE((store.*set.add)("guanyin")) << set.name;
        EXPECT_EQ((store.*set.list)(), List{"guanyin"}) << set.name;
        EXPECT_TRUE((store.*set.test)("guanyin")) << set.name;
        EXPECT_FALSE((store.*set.test)("Guanyin")) << set.name; // exact text
        // Removing an absent entry answers false and leaves the set as it was.
        EXPECT_FALSE((store.*set.remove)("other")) << set.name;
        EXPECT_TRUE((store.*set.remove)("guanyin")) << set.name;
        EXPECT_FALSE((store.*set.test)("guanyin")) << set.name;
    }
}

TEST_F(CoreObjTest, MovesApplyToAllThreeParallelLists)
{
    struct Case {
        std::size_t index;
        int position;
        List expected;
    };
    // Each case is (index, position). Position -1 moves to the end, so p0 goes last. {2,0} brings
    // p2 to the front, {1,1} leaves the order as it was, and {0,1} swaps the first two entries.
    const Case cases[] = {
        {0, -1, {"p1", "p2", "p0"}},
        {2, 0, {"p2", "p0", "p1"}},
        {1, 1, {"p0", "p1", "p2"}},
        {0, 1, {"p1", "p0", "p2"}},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh store holding the same three entries.
        UserDefaults defaults(file);
        CoreObj store(defaults, nullptr);
        store.projectList() = {"p0", "p1", "p2"};
        store.projectIDList() = {"i0", "i1", "i2"};
        store.projectStatusList() = {"s0", "s1", "s2"};
        store.MoveObjectAtIndexToPosition(c.index, c.position);
        EXPECT_EQ(store.projectList(), c.expected) << c.index << "->" << c.position;
        List ids;
        List statuses;
        for (const std::string& name : c.expected) {
            // The expected ID and status lists follow from the names by their digit, for example
            // "p2" gives "i2" and "s2", so the three lists must move together.
            ids.push_back("i" + name.substr(1));
            statuses.push_back("s" + name.substr(1));
        }
        EXPECT_EQ(store.projectIDList(), ids);
        EXPECT_EQ(store.projectStatusList(), statuses);
    }

    UserDefaults defaults(file);
    CoreObj store(defaults, nullptr);
    store.projectList() = {"p0", "p1", "p2"};
    store.projectIDList() = {"i0", "i1", "i2"};
    store.projectStatusList() = {"s0", "s1", "s2"};
    // Moving to the end of the list gives the same order as position -1.
    store.MoveObjectAtIndexToEndOfList(0);
    EXPECT_EQ(store.projectList(), (List{"p1", "p2", "p0"}));
    EXPECT_EQ(store.projectStatusList(), (List{"s1", "s2", "s0"}));
    store.MoveObjectAtIndexToEndOfList(7); // a caller error changes nothing
    EXPECT_EQ(store.projectList(), (List{"p1", "p2", "p0"}));
}

} // namespace
} // namespace tamblin::storage
