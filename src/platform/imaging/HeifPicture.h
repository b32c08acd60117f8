#pragma once

#include "platform/imaging/PhotoExif.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <string>

struct heif_context;
struct heif_image_handle;

namespace tamblin::platform {

// The primary picture of a HEIF (HEIC) file, read with libheif, whose
// HEVC decoder is libde265.
class HeifPicture {
public:
    HeifPicture() = default;
    ~HeifPicture();
    HeifPicture(const HeifPicture&) = delete;
    HeifPicture& operator=(const HeifPicture&) = delete;

    // Reads the container from bytes the caller keeps alive for as long as
    // this object. False with the reason when it is not a readable HEIF
    // file or no decoder for its pictures is installed.
    bool open(const std::string& bytes, std::string* error = nullptr);
    // The size upright, with the container's turn and mirror applied.
    QSize size() const;
    // Its EXIF block, when it has one that reads.
    PhotoExif exif() const;
    // The picture upright, scaled to at most maxLongSide along its long side.
    std::optional<QImage> decode(int maxLongSide, std::string* error = nullptr) const;

private:
    heif_context* m_context = nullptr;
    heif_image_handle* m_handle = nullptr;
};

} // namespace tamblin::platform
