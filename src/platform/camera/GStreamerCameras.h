#pragma once

#include <string>
#include <vector>

namespace tamblin::platform::camera {

// A camera of the machine as a person picks it from a menu.
struct CameraDescription {
    std::string name; // what the driver calls it: "HD Pro Webcam C920"
    std::string devicePath; // "/dev/video0"
};

// The machine's video cameras (V4L2 capture devices), in device order; empty
// when there are none or GStreamer cannot look.
std::vector<CameraDescription> listCameras();

} // namespace tamblin::platform::camera
