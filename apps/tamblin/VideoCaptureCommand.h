#pragma once

#include "CaptureCommand.h"

#include <ostream>

namespace tamblin::app {

// `tamblin capture --video FILE`: the video's frames in order, as fast as
// they decode, through the capture screen in automatic mode; photos at the
// tracker's key frames from the full-resolution frames. A progress bar on a
// terminal; the project finished and registered as a capture does. A video
// that cannot be read is named with the reason; one that breaks off keeps
// the photos taken before.
int runVideoCapture(const CaptureRequest& request, std::ostream& out);

} // namespace tamblin::app
