/*
 * Lists V4L2 cameras through a GStreamer device monitor, keeping only devices with a /dev/video
 * path, then orders them by path and drops repeated paths.
 */
#include "platform/camera/GStreamerCameras.h"

#include "platform/camera/GStreamerSupport.h"

#include <algorithm>

namespace tamblin::platform::camera {

std::vector<CameraDescription> listCameras()
{
    std::vector<CameraDescription> cameras;
    // If GStreamer cannot start, the list is simply empty.
    if (!gst::ensureStarted(nullptr)) {
        return cameras;
    }
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item != nullptr; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        // The properties and display name are owned copies freed in the loop; the device list and
        // the monitor are released after it.
        GstStructure* properties = gst_device_get_properties(device);
        const gchar* path = properties != nullptr ? gst_structure_get_string(properties, "device.path") : nullptr;
        // Other providers (PipeWire) list the same cameras again; the V4L2
        // path is what the pipeline opens.
        if (path != nullptr && g_str_has_prefix(path, "/dev/video") != FALSE) {
            gchar* name = gst_device_get_display_name(device);
            cameras.push_back({name != nullptr ? name : path, path});
            g_free(name);
        }
        if (properties != nullptr) {
            gst_structure_free(properties);
        }
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    // Shorter paths sort first, so /dev/video2 comes before /dev/video10, which plain string order
    // would reverse.
    std::sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) {
        return a.devicePath.size() != b.devicePath.size() ? a.devicePath.size() < b.devicePath.size()
                                                          : a.devicePath < b.devicePath;
    });
    // Duplicates are adjacent after the sort, so unique keeps one entry per path. The sort is not
    // stable, so which entry's name survives is not fixed.
    cameras.erase(
        std::unique(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) { return a.devicePath == b.devicePath; }),
        cameras.end());
    return cameras;
}

} // namespace tamblin::platform::camera
