#pragma once

#include <ostream>

namespace tamblin::app {

// Runs the program's start-up without its window (the user data loaded, the
// samples installed, the device registered for push) and prints what it
// found and did.
int runStart(std::ostream& out);
// Prints where the program keeps its data, the device it believes it runs
// on and the deployment settings (secrets redacted).
int runInfo(std::ostream& out);
// Reaches the photo-scene service: fetches the object-store credentials and
// asks for the service's status. Non-zero when the service cannot be used.
int runServiceCheck(std::ostream& out);

} // namespace tamblin::app
