#include "browser/ChildScreenInstall.h"

#include "browser/MainTamblinView.h"

namespace tamblin::browser {

void installChildScreens(MainTamblinView& controller)
{
    // One line per seam, e.g.
    // controller.setCaptureScreen(makeCaptureScreen(controller));
    (void)controller;
}

} // namespace tamblin::browser
