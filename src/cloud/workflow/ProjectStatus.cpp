/*
 * Tests project status words and identifiers: is and isBusy count a result of exactly 1 from
 * MiscUtils::StrInList as a match, and needsCreation compares the identifier exactly.
 */
#include "cloud/workflow/ProjectStatus.h"

#include "cloud/MiscUtils.h"

namespace tamblin::cloud::status {

bool is(std::string_view status, std::string_view word) { return MiscUtils::StrInList(status, {word}) == 1; }

bool isBusy(std::string_view status)
{
    return MiscUtils::StrInList(status, {kUploaded, kUploading, kProcessing, kDownloading, kProcessingCannotConnect}) == 1;
}

bool needsCreation(std::string_view identifier) { return identifier.empty() || identifier == kNotCreated; }

} // namespace tamblin::cloud::status
