#include "browser/ChildScreenInstall.h"

#include "browser/CaptureScreenAdapter.h"
#include "browser/MainTamblinView.h"
#include "browser/WorkflowAdapter.h"

namespace tamblin::browser {

void installChildScreens(MainTamblinView& controller)
{
    // One line per seam.
    controller.setWorkflow(makeWorkflow(controller));
    controller.setCaptureScreen(makeCaptureScreen(controller));
}

} // namespace tamblin::browser
