/*
 * Installs the browser's four seams on the controller (workflow, capture, gallery and viewer),
 * each adapter built against the same controller it later calls back into.
 */
#include "browser/ChildScreenInstall.h"

#include "browser/CaptureScreenAdapter.h"
#include "browser/GalleryScreensAdapter.h"
#include "browser/MainTamblinView.h"
#include "browser/ViewerScreenAdapter.h"
#include "browser/WorkflowAdapter.h"

namespace tamblin::browser {

void installChildScreens(MainTamblinView& controller)
{
    // One line per seam.
    controller.setWorkflow(makeWorkflow(controller));
    controller.setCaptureScreen(makeCaptureScreen(controller));
    // makeGalleryScreens answers null without a gallery client, leaving this seam empty.
    controller.setGalleryScreens(makeGalleryScreens(controller));
    controller.setViewerScreen(makeViewerScreen(controller));
}

} // namespace tamblin::browser
