#pragma once

// GStreamer plumbing the camera, video file and test pattern sources share.
// Only the camera stand-in's own files include this.

#include <gst/gst.h>

#include <optional>
#include <string>

namespace tamblin::platform::camera::gst {

// Starts GStreamer once per process; false (with the reason) when it cannot.
bool ensureStarted(std::string* error);

// A readable reason for a pipeline's error message: what went wrong in a
// person's words, GStreamer's own text after it.
std::string describeError(const GError* error);

// The first error the pipeline's bus holds, taken off the bus.
std::optional<std::string> takeError(GstElement* pipeline);

// Waits (up to the timeout) for the pipeline to reach the state; false with
// the pipeline's own error when it fails or does not get there.
bool waitForState(GstElement* pipeline, GstState state, double timeoutSeconds, std::string* error);

} // namespace tamblin::platform::camera::gst
