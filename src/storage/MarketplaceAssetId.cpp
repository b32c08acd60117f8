/*
 * Reads and writes a project folder's marketplace asset id file. Reading trims surrounding
 * whitespace and gives "" for a missing, unreadable or blank file; writing replaces the file
 * atomically with mode 0644.
 */
#include "storage/MarketplaceAssetId.h"

#include "platform/AtomicFile.h"
#include "platform/FileContents.h"
#include "platform/Paths.h"

namespace tamblin::storage {

std::string ReadMarketplaceAssetId(const std::string& projectFolder)
{
    const auto text = platform::readFileContents(platform::paths::join(projectFolder, kMarketplaceAssetIdFile));
    if (!text) {
        return {};
    }
    // Only spaces, tabs, CR and LF are trimmed.
    const auto first = text->find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text->substr(first, text->find_last_not_of(" \t\r\n") - first + 1);
}

bool WriteMarketplaceAssetId(const std::string& projectFolder, const std::string& assetId, std::string* error)
{
    return platform::atomic_file::write(platform::paths::join(projectFolder, kMarketplaceAssetIdFile), assetId, 0644, error);
}

} // namespace tamblin::storage
