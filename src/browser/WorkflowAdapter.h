#pragma once

#include "browser/ChildScreens.h"

#include <memory>

namespace tamblin::browser {

class MainTamblinView;

// The project workflow of src/cloud behind the browser's workflow seam: taps
// on thumbnails run its activation, and what it reports (statuses, progress,
// alerts, "open this project") comes back to the controller.
std::unique_ptr<Workflow> makeWorkflow(MainTamblinView& controller);

} // namespace tamblin::browser
