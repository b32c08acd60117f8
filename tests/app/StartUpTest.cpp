/*
 * Runs the app delegate's first and later launches against a temporary home and checks what it
 * leaves in the project store and on disk: ten sample projects registered with ID "-3" and status
 * "downloaded", each copied into its own folder, entries restored when deleted, and a view
 * controller sized from the configured device. The store's project, ID and status lists are
 * parallel, so the tests always edit all three together; reloadStore followed by a new delegate
 * stands for a restart.
 */
#include "AppFixture.h"

#include "browser/MainTamblinView.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tamblin::test {
namespace {

namespace fs = std::filesystem;

// The five files every sample folder is expected to hold; the tex.msh copy must read as the
// sample's name followed by " tex.msh", which tells the copies apart.
const std::vector<std::string> kSampleFiles = {"scene.3dp", "icon.jpg", "tex.msh", "tex.mtl", "tex_0.jpg"};

// Sorted, because directory_iterator gives no order and the result is compared against a sorted
// list.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the list by value so the caller's constant list stays in its own order.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StartUp, FreshHomeGetsTheTenSamplesInOrder)
{
    AppFixture fixture;
    auto delegate = fixture.makeDelegate();
    EXPECT_TRUE(delegate->applicationDidFinishLaunchingWithOptions());
    EXPECT_TRUE(delegate->m_bAlreadyLoaded);

    const auto& samples = app::Tamblin_IPadAppDelegate::sampleNames();
    ASSERT_EQ(samples.size(), 10u);
    EXPECT_EQ(fixture.store->projectList(), samples);
    // All ten samples share the ID "-3" rather than one ID each.
    EXPECT_EQ(fixture.store->projectIDList(), std::vector<std::string>(10, "-3"));
    EXPECT_EQ(fixture.store->projectStatusList(), std::vector<std::string>(10, "downloaded"));
    EXPECT_EQ(fixture.store->projectSampleList(), samples);
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        EXPECT_EQ(filesIn(fixture.projectFolder(sample)), sorted(kSampleFiles));
        EXPECT_EQ(readFile(fixture.projectFolder(sample) + "/tex.msh"), sample + " tex.msh");
    }
    // The gallery categories are checked by count and by the third entry's ID as given.
    EXPECT_EQ(delegate->galleryCategories().size(), 18u);
    EXPECT_EQ(delegate->galleryCategories()[2].id, 920276);
    // The first start opens the introduction over the browser.
    ASSERT_NE(delegate->tamblinView(), nullptr);
    // A visible child screen on a fresh home is the introduction opened over the browser.
    EXPECT_NE(delegate->tamblinView()->visibleChildScreen(), nullptr);
}

TEST(StartUp, LaterStartsAddNothingAndBringBackDeletedSamples)
{
    AppFixture fixture;
    fixture.makeDelegate()->applicationDidFinishLaunchingWithOptions();
    // A user edit that a second copy would overwrite, so its survival shows later launches copy
    // nothing.
    writeFile(fixture.projectFolder("HumanSkull") + "/tex.mtl", "changed by the user");

    fixture.reloadStore();
    fixture.makeDelegate()->applicationDidFinishLaunchingWithOptions();
    EXPECT_EQ(fixture.store->projectList().size(), 10u);
    EXPECT_EQ(readFile(fixture.projectFolder("HumanSkull") + "/tex.mtl"), "changed by the user") << "nothing copied again";

    // Deleted while firstLaunch is still set: registry and files come back.
    auto& store = *fixture.store;
    // Drops the second entry of each list, which the checks below expect to be HumanSkull.
    store.projectList().erase(store.projectList().begin() + 1);
    store.projectIDList().erase(store.projectIDList().begin() + 1);
    store.projectStatusList().erase(store.projectStatusList().begin() + 1);
    fs::remove_all(fixture.projectFolder("HumanSkull"));
    fixture.reloadStore();
    fixture.makeDelegate()->applicationDidFinishLaunchingWithOptions();
    // The sample comes back at the end of the lists, not at its old place, and its five files are
    // copied again.
    EXPECT_EQ(fixture.store->projectList().back(), "HumanSkull") << "registered again, at the end";
    EXPECT_EQ(filesIn(fixture.projectFolder("HumanSkull")), sorted(kSampleFiles));

    // Once a project has been opened (firstLaunch clear) only the entry returns.
    fixture.store->setFirstLaunch(false);
    // Removes the HumanSkull entry that the previous launch appended at the end.
    fixture.store->projectList().pop_back();
    fixture.store->projectIDList().pop_back();
    fixture.store->projectStatusList().pop_back();
    fs::remove_all(fixture.projectFolder("HumanSkull"));
    fixture.reloadStore();
    fixture.makeDelegate()->applicationDidFinishLaunchingWithOptions();
    EXPECT_EQ(fixture.store->projectList().back(), "HumanSkull");
    EXPECT_EQ(fixture.store->projectIDList().back(), "-3");
    // With firstLaunch cleared, the entry is registered again but the folder stays missing, and
    // the count is back at ten.
    EXPECT_FALSE(fs::exists(fixture.projectFolder("HumanSkull")));
    EXPECT_EQ(fixture.store->projectList().size(), 10u);
}

TEST(StartUp, MissingSampleResourceIsRegisteredWithoutItsFile)
{
    AppFixture fixture;
    // The resource guanyin_tex.msh is the one copied to guanyin/tex.msh; without it launch still
    // registers all ten samples and copies the sample's other files.
    fs::remove(fixture.resources.file("guanyin_tex.msh"));
    fixture.makeDelegate()->applicationDidFinishLaunchingWithOptions();
    EXPECT_EQ(fixture.store->projectList().size(), 10u);
    EXPECT_FALSE(fs::exists(fixture.projectFolder("guanyin") + "/tex.msh"));
    EXPECT_TRUE(fs::exists(fixture.projectFolder("guanyin") + "/icon.jpg"));
}

TEST(StartUp, TheControllerTakesTheDevicesScreen)
{
    // In these cases orientation 1 gives the portrait size and 3 or 4 the landscape size; a
    // phone's screen is half its pixel long side (960 gives 480, 1136 gives 568), while a tablet's
    // 1024 stays 1024.
    struct {
        const char* idiom;
        const char* longSide; // pixels
        int orientation;
        QSize screen;
    } const cases[] = {
        {"tablet", "1024", 3, QSize(1024, 768)}, {"tablet", "1024", 1, QSize(768, 1024)}, {"phone", "960", 1, QSize(320, 480)},
        {"phone", "960", 4, QSize(480, 320)},    {"phone", "1136", 1, QSize(320, 568)},   {"phone", "1136", 3, QSize(568, 320)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.idiom << " " << c.longSide << " orientation " << c.orientation);
        platform::Settings settings;
        settings.set(platform::setting::kDeviceIdiom, c.idiom);
        settings.set(platform::setting::kDeviceScreenHeight, c.longSide);
        settings.set(platform::setting::kDeviceOrientation, std::to_string(c.orientation));
        AppFixture fixture;
        // The device is replaced before makeDelegate, so the delegate and its controller are built
        // with these settings.
        fixture.device = platform::Device(settings);
        auto delegate = fixture.makeDelegate();
        delegate->applicationDidFinishLaunchingWithOptions();
        const browser::MainTamblinView& controller = *delegate->tamblinView();
        EXPECT_EQ(controller.interfaceOrientation(), c.orientation);
        // Both the size for the starting orientation and the controller's current size must be
        // that device screen.
        EXPECT_EQ(controller.screenSize(c.orientation), c.screen);
        EXPECT_EQ(controller.size(), c.screen);
    }
}

} // namespace
} // namespace tamblin::test
