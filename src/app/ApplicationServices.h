#pragma once

#include "app/Tamblin_IPadAppDelegate.h"

namespace tamblin::app {

// The delegate's services from the process's own objects: the shared store,
// defaults, analytics, device and gallery client, the main run loop and
// alert service, the generated sample resources and every seam the program
// has.
AppServices processAppServices();

// Where the sample scenes are: $TAMBLIN_RESOURCE_DIR, else the installed
// folder beside the program (../share/tamblin/resources), else the build's.
std::string sampleResourceFolder();

} // namespace tamblin::app
