#include "browser/ChildScreenInstall.h"

#include "browser/MainTamblinView.h"
#include "browser/WorkflowAdapter.h"

namespace tamblin::browser {

void installChildScreens(MainTamblinView& controller)
{
    // One line per seam, e.g.
    // controller.setCaptureScreen(makeCaptureScreen(controller));
    controller.setWorkflow(makeWorkflow(controller));
}

} // namespace tamblin::browser
