/*
 * Tests the browser's delete mode on four captured projects, one in each of the statuses
 * to_create, uploading, processing and downloaded. A recording workflow replaces the controller's
 * own, so the tests can see which taps reach it and which scene IDs get cancelled. SetUp gives the
 * processing project a scene ID and calls ProjectClicked(1) before each test. The tests then check
 * selection rules, label texts, the enabled state of the delete button, what deletion removes from
 * the store and disk, and which actions leave delete mode.
 */
#include "BrowserFixture.h"

#include "platform/Paths.h"

#include <QToolButton>

#include <filesystem>
#include <gtest/gtest.h>

namespace tamblin::browser {
namespace {

// Records the names of tapped thumbnails and the IDs passed to CancelPhotoscene; every other
// override does nothing or returns a fixed value.
class RecordingWorkflow final : public Workflow {
public:
    std::vector<std::string> cancelled;
    std::vector<std::string> tapped;
    void LaunchApplication(const std::string&) override { }
    void thumbImageViewWasTapped(ThumbImageView& thumb) override { tapped.push_back(thumb.projectName); }
    void presentCaptureView() override { }
    int IsUpToDate() override { return 1; }
    void CreateLocalPhotoscene(const std::string&, bool) override { }
    void OpenFromEmail(const std::vector<std::string>&) override { }
    void OpenFromEmail2(const std::vector<std::string>&) override { }
    void ReceiveMailedFile(const std::string&) override { }
    void CancelPhotoscene(const std::string& id) override { cancelled.push_back(id); }
    std::string isProcessingProject() override { return {}; }
};

class DeleteMode : public testing::Test {
protected:
    void SetUp() override
    {
        fixture.addProject("a_to_create", "to_create", false);
        fixture.addProject("b_uploading", "uploading", false);
        fixture.addProject("c_processing", "processing", false);
        // Index 2 is c_processing because addProject appends in call order. This ID is what
        // deletion must hand to CancelPhotoscene; the other projects keep "-1".
        fixture.store.projectIDList()[2] = "scene-c";
        fixture.addProject("d_done", "downloaded", false);
        controller = fixture.makeController(true, 3);
        auto owned = std::make_unique<RecordingWorkflow>();
        // Keeps a raw pointer before ownership moves to the controller; it stays valid only while
        // controller lives.
        workflow = owned.get();
        controller->setWorkflow(std::move(owned));
        controller->ProjectClicked(1);
    }

    ThumbImageView& thumb(const std::string& name)
    {
        for (ThumbImageView* view : controller->thumbnails()) {
            if (view->projectName == name) {
                return *view;
            }
        }
        // Throws instead of returning, so a missing thumbnail fails the test with its name.
        throw std::runtime_error("no thumbnail " + name);
    }

    QString label() const { return controller->outlets().deleteLabel->text(); }
    bool deleteEnabled() const { return controller->outlets().deleteButton->isEnabled(); }

    test::BrowserFixture fixture;
    std::unique_ptr<MainTamblinView> controller;
    RecordingWorkflow* workflow = nullptr;
};

TEST_F(DeleteMode, SelectionCountsAndTexts)
{
    controller->EditClicked();
    EXPECT_TRUE(controller->inDeleteMode());
    EXPECT_EQ(label(), "Select projects to delete");
    EXPECT_FALSE(deleteEnabled());

    controller->thumbImageViewWasTapped(thumb("b_uploading"));
    // An uploading project refuses selection: the count stays 0, the thumbnail is not selected and
    // the label keeps its prompt.
    EXPECT_EQ(controller->numSelectedDelete, 0) << "an uploading project cannot be selected";
    EXPECT_FALSE(thumb("b_uploading").IsSelected());

    controller->thumbImageViewWasTapped(thumb("a_to_create"));
    EXPECT_EQ(label(), "1 project selected");
    EXPECT_TRUE(deleteEnabled());
    controller->thumbImageViewWasTapped(thumb("d_done"));
    EXPECT_EQ(label(), "2 projects selected");
    controller->thumbImageViewWasTapped(thumb("a_to_create"));
    controller->thumbImageViewWasTapped(thumb("d_done"));
    // Tapping a selected thumbnail again deselects it; at zero the label reads "0 project
    // selected" in the singular and the button is disabled.
    EXPECT_EQ(label(), "0 project selected");
    EXPECT_FALSE(deleteEnabled());
    EXPECT_TRUE(workflow->tapped.empty()) << "taps in delete mode never reach the workflow";

    controller->DeleteCancelClicked();
    EXPECT_FALSE(controller->inDeleteMode());
    controller->thumbImageViewWasTapped(thumb("d_done"));
    EXPECT_EQ(workflow->tapped, std::vector<std::string>{"d_done"});
}

TEST_F(DeleteMode, DeletingRemovesFoldersAndEntriesAndCancelsProcessing)
{
    controller->EditClicked();
    controller->thumbImageViewWasTapped(thumb("c_processing"));
    controller->thumbImageViewWasTapped(thumb("a_to_create"));
    // Selecting c_processing and a_to_create and deleting leaves b_uploading and d_done in their
    // original order, with statuses and IDs kept at matching indexes.
    controller->DeleteClicked();

    EXPECT_EQ(workflow->cancelled, std::vector<std::string>{"scene-c"});
    EXPECT_EQ(fixture.store.projectList(), (std::vector<std::string>{"b_uploading", "d_done"}));
    EXPECT_EQ(fixture.store.projectStatusList(), (std::vector<std::string>{"uploading", "downloaded"}));
    EXPECT_EQ(fixture.store.projectIDList(), (std::vector<std::string>{"-1", "-1"}));
    EXPECT_FALSE(fixture.store.ProjectIsFromUser("a_to_create"));
    EXPECT_FALSE(std::filesystem::exists(platform::paths::join(platform::paths::documents(), "a_to_create")));
    EXPECT_TRUE(std::filesystem::exists(platform::paths::join(platform::paths::documents(), "d_done")));
    EXPECT_FALSE(controller->inDeleteMode());
    EXPECT_EQ(controller->numSelectedDelete, 0);
    EXPECT_EQ(controller->thumbnails().size(), 2u);
}

TEST_F(DeleteMode, TurningTheDeviceOrChangingTabLeavesDeleteMode)
{
    controller->EditClicked();
    controller->thumbImageViewWasTapped(thumb("a_to_create"));
    // Rotating from orientation 3 to 1 with a selection leaves delete mode and clears each
    // thumbnail's editing and selected state.
    controller->rotateTo(1);
    EXPECT_FALSE(controller->inDeleteMode());
    for (ThumbImageView* view : controller->thumbnails()) {
        EXPECT_FALSE(view->IsEditing());
        EXPECT_FALSE(view->IsSelected());
    }
    controller->EditClicked();
    // Changing tab also leaves delete mode; the check below confirms all four projects remain.
    controller->ProjectClicked(0);
    EXPECT_FALSE(controller->inDeleteMode());
    EXPECT_EQ(fixture.store.projectList().size(), 4u) << "nothing deleted";
}

} // namespace
} // namespace tamblin::browser
