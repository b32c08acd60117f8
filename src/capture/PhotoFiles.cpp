/*
 * Builds photo file names and writes JPEGs through the atomic-file helper. It also derives a
 * photo's strip thumbnail, review image and orientation, and cuts the project icon from them.
 * makePhotoPreviews must run before writeProjectIcon, which reads the thumbnail and geometry it
 * stores.
 */
#include "capture/PhotoFiles.h"

#include "platform/AtomicFile.h"
#include "platform/imaging/ImageUtil.h"

#include <QUuid>

#include <cstdio>

namespace tamblin::capture {

std::string photoFilePath(const std::string& documents, const std::string& projectName, int number, const std::string& uuid)
{
    const std::string base = documents + "/" + projectName + "/image_";
    char digits[16];
    // Number 7 becomes "07", while 12 stays "12" and 123 stays "123".
    std::snprintf(digits, sizeof digits, number < 10 ? "0%d" : "%d", number);
    return base + digits + "_" + uuid + ".jpg";
}

std::string newPhotoUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(); }

bool writeJpegAtomically(const QImage& image, const std::string& path, double quality, std::string* error)
{
    const QByteArray jpeg = platform::ImageUtil::jpegData(image, quality);
    // An empty encoding is reported as a failure before anything touches the disk.
    if (jpeg.isEmpty()) {
        if (error) {
            *error = "the picture could not be encoded";
        }
        return false;
    }
    return platform::atomic_file::write(path, std::string_view(jpeg.constData(), std::size_t(jpeg.size())), 0644, error);
}

PhotoPreviews makePhotoPreviews(const QImage& photo, int stripHeight)
{
    const platform::ImageUtil util;
    PhotoPreviews previews;
    previews.geometry = thumbnailGeometry(stripHeight, photo.width(), photo.height());
    const ThumbnailGeometry& g = previews.geometry;
    // The thumbnail is the photo resized to the geometry's resize size, then cut at its crop
    // rectangle and output at side by side pixels.
    const QImage scaled = util.allocResizeImage(photo, g.resize.width, g.resize.height, platform::kImageUp);
    previews.thumbnail = util.CropImage(scaled, QRect(g.crop.x, g.crop.y, g.crop.width, g.crop.height), QSize(g.side, g.side));
    const SizeI review = reviewImageSize(photo.width(), photo.height());
    previews.review = util.allocResizeImage(photo, review.width, review.height, platform::kImageUp);
    previews.orientation = pictureOrientation(photo.width(), photo.height());
    return previews;
}

bool writeProjectIcon(const PhotoPreviews& previews, int iconSide, const std::string& projectFolder, std::string* error)
{
    // The icon is cut from the thumbnail rather than the full photo, and written over any earlier
    // icon.jpg.
    const RectI square = iconRect(previews.geometry, iconSide);
    const QImage icon = platform::ImageUtil().CropImage(
        previews.thumbnail, QRect(square.x, square.y, square.width, square.height), QSize(iconSide, iconSide));
    return writeJpegAtomically(icon, projectFolder + "/icon.jpg", kPhotoJpegQuality, error);
}

} // namespace tamblin::capture
