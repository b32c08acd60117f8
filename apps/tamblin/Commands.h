#pragma once

#include <ostream>

namespace tamblin::app {

// Runs the start-up as far as the program has it today: the documents
// folder, its backup exclusion, the user data store. Prints what it did.
int runStart(std::ostream& out);
// Prints where the program keeps its data, the device it believes it runs
// on and the deployment settings (secrets redacted).
int runInfo(std::ostream& out);
// Reaches the photo-scene service: fetches the object-store credentials and
// asks for the service's status. Non-zero when the service cannot be used.
int runServiceCheck(std::ostream& out);

} // namespace tamblin::app
