#pragma once

#include <string>
#include <string_view>

namespace tamblin::cloud::status {

// The status words of a project, compared ignoring case everywhere.
inline constexpr const char* kToCreate = "to_create";
inline constexpr const char* kCreated = "created";
inline constexpr const char* kToUpload = "to_upload";
inline constexpr const char* kUploading = "uploading";
inline constexpr const char* kUploaded = "uploaded";
inline constexpr const char* kProcessing = "processing";
inline constexpr const char* kToDownload = "to_download";
inline constexpr const char* kDownloading = "downloading";
inline constexpr const char* kDownloaded = "downloaded";
inline constexpr const char* kError = "error";
inline constexpr const char* kCannotConnect = "cannot_connect";
inline constexpr const char* kProcessingCannotConnect = "processing_cannot_connect";

// Photo-scene identifiers that are no scene on the service.
inline constexpr const char* kNotCreated = "-1";
inline constexpr const char* kImported = "-2";
inline constexpr const char* kSample = "-3";

bool is(std::string_view status, std::string_view word);
// "uploaded", "uploading", "processing", "downloading",
// "processing_cannot_connect": only one project may be in one of these.
bool isBusy(std::string_view status);
// "" and "-1": the photo-scene has still to be created.
bool needsCreation(std::string_view identifier);

} // namespace tamblin::cloud::status
