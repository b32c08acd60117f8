#pragma once

#include "browser/ChildScreens.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tamblin::browser {

class MainTamblinView;
class ScreenCatalogue;

// The capture screen seam over CameraView: opened by GoToCameraView, it
// hands leaving, folder deletion and the registration of a finished capture
// back to the controller.
std::unique_ptr<CaptureScreen> makeCaptureScreen(MainTamblinView& controller);

// The setting that remembers the camera the capture screen films: a V4L2
// device path, or kSyntheticCamera. The environment variable
// TAMBLIN_CAMERA, when set, wins over it (scripts and tests); there it may
// also be kNoCamera, or kTestPatternCamera (GStreamer's test pattern through
// the camera's pipeline, "test-pattern:N" stopping after N frames as an
// unplugged camera does).
inline constexpr const char* kCaptureCameraSetting = "captureCamera";
inline constexpr const char* kSyntheticCamera = "synthetic";
inline constexpr const char* kNoCamera = "none";
inline constexpr const char* kTestPatternCamera = "test-pattern";

// A camera the Device menu offers.
struct CameraChoice {
    std::string id; // device path, or kSyntheticCamera
    std::string name;
};

// The machine's cameras, then the synthetic orbit (a demonstration scene).
std::vector<CameraChoice> cameraChoices();
// The remembered choice, or the first camera when nothing is remembered.
std::string chosenCamera();
// Remembers the choice; a capture screen on show films it at once.
void chooseCamera(MainTamblinView& controller, const std::string& id);
// What the capture screen's "Import a Video..." does when no camera films:
// set by the window, which owns the import.
void setImportVideoAction(std::function<void()> action);

// "capture", "capture-review" and "capture-popup" for `tamblin screenshot`.
void registerCaptureScreens(ScreenCatalogue& catalogue);

} // namespace tamblin::browser
