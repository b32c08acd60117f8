// A tap on a thumbnail in the browser runs the workflow's activation, and
// what the workflow reports reaches the browser's screens.
#include "BrowserFixture.h"

#include "browser/ThumbImageView.h"
#include "browser/WorkflowAdapter.h"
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

} // namespace
} // namespace tamblin::browser
