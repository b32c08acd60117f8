#pragma once

#include "browser/ChildScreens.h"

#include <memory>

namespace tamblin::browser {

class MainTamblinView;
class ScreenCatalogue;

// The capture screen seam over CameraView: opened by GoToCameraView, it
// hands leaving, folder deletion and the registration of a finished capture
// back to the controller.
std::unique_ptr<CaptureScreen> makeCaptureScreen(MainTamblinView& controller);

// "capture", "capture-review" and "capture-popup" for `tamblin screenshot`.
void registerCaptureScreens(ScreenCatalogue& catalogue);

} // namespace tamblin::browser
