#pragma once

#include <string>

namespace tamblin::storage {

// "marketplaceassetid" in a project folder: the community gallery asset the
// project was published as.
inline constexpr const char* kMarketplaceAssetIdFile = "marketplaceassetid";

// The file's text trimmed of whitespace; "" when there is none.
std::string ReadMarketplaceAssetId(const std::string& projectFolder);
// Written atomically.
bool WriteMarketplaceAssetId(const std::string& projectFolder, const std::string& assetId, std::string* error = nullptr);

} // namespace tamblin::storage
