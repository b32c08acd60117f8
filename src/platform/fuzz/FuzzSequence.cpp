// Any bytes as a capture sequence's sequence.json: the reader must answer a
// description within the format's ranges or a reason, never throw or crash.
#include "platform/camera/SequenceDescription.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// True only for a single path component: not empty, not "." or "..", and with no slash, so joining
// it to the sequence's folder names a file directly inside that folder.
bool isFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

// Each input is parsed as sequence.json text. A failure must come with a non-empty reason. A
// success must have sides in 1..kMaxSide and a frame rate above 0 and up to kMaxFrameRate. Every
// frame and still must name a plain file at a finite time. Any breach aborts, which the fuzzer
// counts as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tamblin::platform::camera::SequenceDescription;
    std::string error;
    const auto description = SequenceDescription::parse(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!description) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const bool sized = description->width >= 1 && description->width <= SequenceDescription::kMaxSide && description->height >= 1
        && description->height <= SequenceDescription::kMaxSide && description->frameRate > 0
        && description->frameRate <= SequenceDescription::kMaxFrameRate;
    if (!sized) {
        std::abort();
    }
    for (const auto& frame : description->frames) {
        if (!isFileName(frame.image) || !std::isfinite(frame.time)) {
            std::abort();
        }
    }
    for (const auto& still : description->stills) {
        if (!isFileName(still.image) || !std::isfinite(still.time)) {
            std::abort();
        }
    }
    return 0;
}
