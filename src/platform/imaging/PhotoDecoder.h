#pragma once

#include "platform/imaging/PhotoExif.h"

#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

namespace tamblin::platform {

enum class PhotoFormat { Jpeg, Png, Heif };

// The most pixels a photo may have: it is decoded whole (a JPEG at a
// reduced scale), one at a time, and this keeps that within Qt's own image
// allocation limit of 256 MB.
inline constexpr std::int64_t kMaxPhotoPixels = 64'000'000;

// The format the first bytes of a file announce (16 are enough), if any.
std::optional<PhotoFormat> sniffPhotoFormat(const std::string& head);

// What a photo file holds, read without decoding its pixels.
struct PhotoProbe {
    PhotoFormat format = PhotoFormat::Jpeg;
    int width = 0; // upright, after the orientation is applied
    int height = 0;
    PhotoExif exif;
};

// Reads the format (from the bytes, not the name), the size and the EXIF
// block. False with a reason a person can read: an empty file, not a JPEG,
// PNG or HEIC picture, a damaged header, more than kMaxPhotoPixels, a HEIC
// picture and no HEVC decoder.
bool probePhoto(const std::string& bytes, PhotoProbe& probe, std::string* error = nullptr);

// Decodes the photo upright (the EXIF orientation applied to JPEG and PNG;
// HEIC pictures carry their turn in the container, which the decoder
// applies) and no larger than maxLongSide along its long side. JPEGs are
// decoded at the libjpeg scale (1/2, 1/4, 1/8) that fits, so a large photo
// never exists whole in memory. A JPEG cut short fails instead of giving a
// picture that ends in grey.
std::optional<QImage> decodePhoto(const std::string& bytes, const PhotoProbe& probe, int maxLongSide,
                                  std::string* error = nullptr);

// The stored picture turned upright for an EXIF orientation (1-8: as
// stored, mirrored, half turn, flipped, transposed, quarter turn clockwise,
// transverse, quarter turn counter-clockwise).
QImage turnUpright(const QImage& stored, int orientation);

} // namespace tamblin::platform
