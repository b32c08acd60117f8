/*
 * Decides what a tap on a project does from its status and which project is busy, testing in a
 * fixed order where the first match wins: error, then the submission states when no other project
 * is busy, then an upload under way, then a local result, then another busy project (unless the
 * result is waiting to download), and otherwise the service is asked.
 */
#include "cloud/workflow/ActivationRule.h"

#include "cloud/MiscUtils.h"
#include "cloud/workflow/ProjectStatus.h"

namespace tamblin::cloud {

Activation activationFor(const std::string& status, const std::string& busyProject, const std::string& thisProject)
{
    using namespace status;
    if (is(status, kError)) {
        return Activation::Nothing;
    }
    const bool free = busyProject.empty() || busyProject == thisProject;
    if (free && MiscUtils::StrInList(status, {kUploading, kToUpload, kUploaded, kCreated, kToCreate, kCannotConnect}) == 1) {
        return Activation::Submit;
    }
    if (MiscUtils::StrInList(status, {kUploading, kUploaded}) == 1) {
        return Activation::Nothing;
    }
    if (is(status, kDownloaded)) {
        return Activation::Open;
    }
    if (!busyProject.empty() && busyProject != thisProject && !is(status, kToDownload)) {
        return Activation::RefuseBusy;
    }
    return Activation::AskService;
}

} // namespace tamblin::cloud
