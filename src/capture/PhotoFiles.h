#pragma once

#include "capture/CaptureGeometry.h"

#include <QImage>

#include <string>

namespace tamblin::capture {

// Documents/{project}/image_NN_{UUID}.jpg: numbers below 10 get a leading 0.
std::string photoFilePath(const std::string& documents, const std::string& projectName, int number, const std::string& uuid);
// A fresh UUID in upper-case canonical form (8-4-4-4-12).
std::string newPhotoUuid();

// Writes the image as JPEG at the quality through a temporary file renamed
// over the path, so that a crash or a full disk never leaves half a photo.
bool writeJpegAtomically(const QImage& image, const std::string& path, double quality, std::string* error = nullptr);

// JPEG quality of photos and the icon.
inline constexpr double kPhotoJpegQuality = 0.85;
inline constexpr int kTabletIconSide = 120;
inline constexpr int kHandsetIconSide = 73;

// What the screen shows of a photo: the square strip thumbnail cut from its
// middle and the review image at its proportions, both upright as the camera
// gave the photo, and the orientation code of the review cell that fits it.
struct PhotoPreviews {
    ThumbnailGeometry geometry;
    QImage thumbnail;
    QImage review;
    int orientation = 3;
};
PhotoPreviews makePhotoPreviews(const QImage& photo, int stripHeight);

// "icon.jpg" of the project folder from a strip thumbnail.
bool writeProjectIcon(const PhotoPreviews& previews, int iconSide, const std::string& projectFolder,
                      std::string* error = nullptr);

} // namespace tamblin::capture
