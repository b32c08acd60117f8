/*
 * Builds reference pictures and writes them as photo files carrying EXIF data for the import
 * tests. cornerPattern gives an upright picture with a recognisable corner, and
 * storedForOrientation rearranges its pixels the way a file with a given EXIF orientation holds
 * them. The writers save through Qt and then exiv2, or through libheif with an HEVC encoder. The
 * LeakSanitizer hook keeps the encoder's retained buffers out of leak reports.
 */
#include "PhotoFixtures.h"

#include <QBuffer>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <cstring>

// The HEVC encoder libheif loads to write the HEIC fixtures keeps a few
// buffers of its own for the process's lifetime; only these tests encode.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks up
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace tamblin::capture::test {

// The red block spans the first quarter of each side: 24x16 pixels on the default 96x64 picture.
QImage cornerPattern(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(20, 40, 220));
    for (int y = 0; y < height / 4; ++y) {
        for (int x = 0; x < width / 4; ++x) {
            picture.setPixel(x, y, qRgb(230, 20, 20));
        }
    }
    return picture;
}

// The thresholds leave room for JPEG loss: the pattern's red (230, 20, 20) passes and its blue
// (20, 40, 220) fails.
bool isRed(QRgb pixel) { return qRed(pixel) > 150 && qBlue(pixel) < 100; }

// Works backwards: each stored pixel takes the upright pixel it shows once the orientation is
// applied. With 6 on the 96x64 pattern the result is 64x96, stored (0,0) is upright (95,0), and
// the red block lands bottom left, x below 16 and y from 72 to 95.
QImage storedForOrientation(const QImage& upright, int orientation)
{
    const int w = upright.width();
    const int h = upright.height();
    // Orientations 5 to 8 transpose the picture, so width and height swap.
    const bool swap = orientation >= 5;
    QImage stored(swap ? h : w, swap ? w : h, QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            int ux = x, uy = y;
            switch (orientation) {
            case 2:
                ux = w - 1 - x;
                break;
            case 3:
                ux = w - 1 - x;
                uy = h - 1 - y;
                break;
            case 4:
                uy = h - 1 - y;
                break;
            case 5:
                ux = y;
                uy = x;
                break; // first row: the left side; first column: the top
            case 6:
                ux = w - 1 - y;
                uy = x;
                break; // first row: the right side; first column: the top
            case 7:
                ux = w - 1 - y;
                uy = h - 1 - x;
                break; // the right side; the bottom
            case 8:
                ux = y;
                uy = h - 1 - x;
                break; // the left side; the bottom
            default:
                break;
            }
            stored.setPixel(x, y, upright.pixel(ux, uy));
        }
    }
    return stored;
}

void writePhotoWithExif(const std::string& path, const QImage& picture, const ExifEntries& exif, const char* format)
{
    // A failed save ends only this helper, since a fatal gtest assertion returns from the function
    // it is in.
    ASSERT_TRUE(picture.save(QString::fromStdString(path), format, 95));
    if (exif.empty()) {
        return;
    }
    // The file Qt wrote is reopened and its metadata read first, so the entries join whatever the
    // file already carries.
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData& data = image->exifData();
    for (const auto& [key, value] : exif) {
        data[key] = value; // exiv2 picks the tag's own type
    }
    image->writeMetadata();
}

bool writeHeic(const std::string& path, const QImage& picture, int orientation, const ExifEntries& exif)
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC)) {
        return false;
    }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    // Copied row by row because libheif's stride can exceed three bytes per pixel times the width.
    for (int y = 0; y < rgb.height(); ++y) {
        std::memcpy(plane + y * stride, rgb.constScanLine(y), std::size_t(rgb.width()) * 3);
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    heif_image_handle* handle = nullptr;
    bool written = heif_context_encode_image(context, image, encoder, options, &handle).code == heif_error_Ok;
    // Each later step runs only if the one before succeeded, yet every libheif object is released
    // below either way.
    if (written && !exif.empty()) {
        Exiv2::ExifData data;
        for (const auto& [key, value] : exif) {
            data[key] = value;
        }
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
        written = heif_context_add_exif_metadata(context, handle, blob.data(), int(blob.size())).code == heif_error_Ok;
    }
    written = written && heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return written;
}

} // namespace tamblin::capture::test
