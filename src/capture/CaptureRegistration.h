#pragma once

#include <string>

namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::capture {

// Enters a finished capture in the project registry as the workflow does:
// name, photo-scene identifier "-1" and status "to_create" (an imported
// package: "-2" and "downloaded"), saved. A name already listed is left as
// it is. Answers whether the name was added.
bool registerCapturedProject(storage::CoreObj& store, const std::string& projectName, bool fromMail = false);

} // namespace tamblin::capture
