// A tap on a thumbnail in the browser runs the workflow's activation, and
// what the workflow reports reaches the browser's screens.
#include "BrowserFixture.h"

#include "browser/ThumbImageView.h"
#include "browser/WorkflowAdapter.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/Alerts.h"
#include "platform/ManualRunLoop.h"

#include <gtest/gtest.h>

namespace tamblin::browser {
namespace {

TEST(WorkflowAdapter, TapsOnThumbnailsRunTheWorkflowsActivation)
{
    platform::ManualRunLoop loop;
    platform::RunLoop::setMain(&loop);
    platform::RecordingAlerts alerts;
    platform::Alerts::setShared(&alerts);
    {
        test::BrowserFixture fixture;
        fixture.addProject("a_capture", "to_create", false);
        fixture.addProject("b_failed", "error", false);
        auto controller = fixture.makeController(true, 3);
        controller->setWorkflow(makeWorkflow(*controller));
        controller->ProjectClicked(1);
        auto thumb = [&](const std::string& name) -> ThumbImageView& {
            for (ThumbImageView* view : controller->thumbnails()) {
                if (view->projectName == name) {
                    return *view;
                }
            }
            throw std::runtime_error("no thumbnail " + name);
        };

        // No gallery session in this browser: the sign-in gate answers.
        controller->thumbImageViewWasTapped(thumb("a_capture"));
        ASSERT_EQ(alerts.shown().size(), 1u);
        EXPECT_EQ(alerts.shown()[0].alert.message, "You must Sign In to submit capture");
        EXPECT_EQ(fixture.store.projectStatusList()[0], "to_create");

        // An "error" project does nothing.
        controller->thumbImageViewWasTapped(thumb("b_failed"));
        EXPECT_EQ(alerts.shown().size(), 1u);
        EXPECT_EQ(fixture.store.projectStatusList()[1], "error");
    }
    platform::Alerts::setShared(nullptr);
    platform::RunLoop::setMain(nullptr);
}

// What the workflow reports of a project reaches that project's thumbnail
// as the status table says, and a refresh of the grid keeps it: the service's
// progress ("0" is "In queue"), the processing label, the upload fraction.
TEST(WorkflowAdapter, ProgressReportsReachTheirOwnThumbnailsAndSurviveARefresh)
{
    platform::ManualRunLoop loop;
    platform::RunLoop::setMain(&loop);
    {
        test::BrowserFixture fixture;
        fixture.addProject("queued", "uploaded", false);
        fixture.addProject("busy", "uploaded", false);
        fixture.addProject("sending", "created", false);
        auto controller = fixture.makeController(true, 3);
        controller->setWorkflow(makeWorkflow(*controller));
        controller->ProjectClicked(1);
        // The adapter hears the workflow as its delegate; this workflow speaks
        // the same calls into it.
        auto& adapter = dynamic_cast<cloud::WorkflowDelegate&>(*controller->workflow());
        cloud::ProjectWorkflow reporter(cloud::ProjectWorkflow::Environment(loop, fixture.store), adapter);
        auto thumb = [&](const std::string& name) -> ThumbImageView& {
            for (ThumbImageView* view : controller->thumbnails()) {
                if (view->projectName == name) {
                    return *view;
                }
            }
            throw std::runtime_error("no thumbnail " + name);
        };

        reporter.UpdateStatusTIV(0, 1, "processing", "0");
        reporter.UpdateStatusTIV(1, 2, "processing", "12");
        adapter.workflowProcessingProgress(reporter, 1, "37%");
        adapter.workflowUploadProgress(reporter, 2, 0.4f);
        for (const bool refreshed : {false, true}) {
            SCOPED_TRACE(refreshed ? "after a refresh" : "as reported");
            if (refreshed) {
                controller->UpdateProjectList();
            }
            EXPECT_TRUE(thumb("queued").statusLabelVisible());
            EXPECT_EQ(thumb("queued").statusText(), "In queue");
            EXPECT_EQ(thumb("busy").statusText(), "37%");
            EXPECT_TRUE(thumb("sending").progressVisible());
            EXPECT_EQ(thumb("sending").progressValue(), 400);
        }
        // A processing text that is no percentage is shown as it is, on its
        // own project only.
        adapter.workflowProcessingProgress(reporter, 1, "Processing results");
        EXPECT_EQ(thumb("busy").statusText(), "Processing results");
        EXPECT_EQ(thumb("queued").statusText(), "In queue");
    }
    platform::RunLoop::setMain(nullptr);
}

} // namespace
} // namespace tamblin::browser
