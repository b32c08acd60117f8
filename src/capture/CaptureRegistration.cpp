/*
 * Adds a finished capture to the store's three project lists and saves them, refusing a name
 * already present.
 */
#include "capture/CaptureRegistration.h"

#include "cloud/workflow/ProjectStatus.h"
#include "storage/CoreObj.h"

#include <algorithm>

namespace tamblin::capture {

bool registerCapturedProject(storage::CoreObj& store, const std::string& projectName, bool fromMail)
{
    storage::CoreObj::List& names = store.projectList();
    // The check runs before any push, so a repeated name leaves all three lists and the saved data
    // untouched.
    if (std::find(names.begin(), names.end(), projectName) != names.end()) {
        return false;
    }
    names.push_back(projectName);
    store.projectIDList().push_back(fromMail ? cloud::status::kImported : cloud::status::kNotCreated);
    store.projectStatusList().push_back(fromMail ? cloud::status::kDownloaded : cloud::status::kToCreate);
    store.SaveUserData();
    return true;
}

} // namespace tamblin::capture
