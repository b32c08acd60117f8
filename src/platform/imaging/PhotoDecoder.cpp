/*
 * Recognises JPEG, PNG and HEIF photos by their first bytes, probes their size and EXIF without
 * decoding them, and decodes them upright and scaled to a limit on the long side. probePhoto fills
 * a PhotoProbe that decodePhoto then relies on: its format chooses between libheif and Qt, and on
 * the Qt path its EXIF orientation gives the turn. For HEIF the probe sets the orientation to 1,
 * so that turn is not applied again. A JPEG whose data has no end marker is refused before
 * decoding.
 */
#include "platform/imaging/PhotoDecoder.h"

#include "platform/Failure.h"
#include "platform/imaging/HeifPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamblin::platform {

namespace {

bool startsWith(const std::string& bytes, std::size_t at, const char* text)
{
    // A short input gives false instead of comparing past its end.
    const std::size_t length = std::strlen(text);
    return bytes.size() >= at + length && bytes.compare(at, length, text) == 0;
}

} // namespace

std::optional<PhotoFormat> sniffPhotoFormat(const std::string& bytes)
{
    if (bytes.size() >= 3 && std::uint8_t(bytes[0]) == 0xff && std::uint8_t(bytes[1]) == 0xd8 && std::uint8_t(bytes[2]) == 0xff) {
        return PhotoFormat::Jpeg;
    }
    if (startsWith(bytes, 0, "\x89PNG\r\n\x1a\n")) {
        return PhotoFormat::Png;
    }
    // A box of four size bytes, then "ftyp", then the major brand at offset 8; only the listed
    // brands count as HEIF.
    if (startsWith(bytes, 4, "ftyp")) {
        for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
            if (startsWith(bytes, 8, brand)) {
                return PhotoFormat::Heif;
            }
        }
    }
    return std::nullopt;
}

namespace {

// Whether the JPEG's compressed data ends with its end-of-image marker.
// libjpeg pads a file cut short with grey and only warns; a marker byte
// 0xff inside the compressed data is always followed by 0x00 or a restart
// marker, so 0xff 0xd9 after the first scan is the real end.
bool jpegHasEnd(const std::string& bytes)
{
    // The scan starts after the two-byte start-of-image marker; each segment then begins with
    // 0xff, a marker byte and a big-endian length that counts its own two bytes.
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (std::uint8_t(bytes[at]) != 0xff) {
            // A byte other than 0xff where a marker is due means the headers are damaged, and the
            // file counts as having no end.
            return false;
        }
        const std::uint8_t marker = std::uint8_t(bytes[at + 1]);
        if (marker == 0xff) {
            ++at; // fill byte
            continue;
        }
        // For example, length bytes 00 11 give 17, so the next segment starts at at + 2 + 17.
        const std::size_t length = (std::size_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
        if (marker == 0xda) { // start of scan: the compressed data follows its header
            // The scan header's length is counted from its length field, so the compressed data
            // begins right after the header.
            const std::size_t data = at + 2 + length;
            // The search looks at each 0xff from the data onwards; a 0xff in the last byte has no
            // byte after it and ends the loop.
            for (std::size_t i = bytes.find('\xff', data); i != std::string::npos && i + 1 < bytes.size();
                 i = bytes.find('\xff', i + 1)) {
                if (std::uint8_t(bytes[i + 1]) == 0xd9) {
                    return true;
                }
            }
            return false;
        }
        at += 2 + length;
    }
    // Headers that run out before any start of scan also count as no end.
    return false;
}

// EXIF orientations 5 to 8 include a quarter turn, so width and height trade places.
bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

QSize fitLongSide(QSize size, int maxLongSide)
{
    const int longSide = std::max(size.width(), size.height());
    if (longSide <= maxLongSide) {
        return size;
    }
    const double scale = double(maxLongSide) / longSide;
    // For example, 6000x4000 with a limit of 2048 gives a scale of about 0.341 and a size of
    // 2048x1365.
    return QSize(std::max(1, int(std::lround(size.width() * scale))), std::max(1, int(std::lround(size.height() * scale))));
}

std::optional<QImage> decodeWithQt(const std::string& bytes, const PhotoProbe& probe, int maxLongSide, std::string* error)
{
    // fromRawData wraps the bytes without copying them, so they must stay alive while the reader
    // reads.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, probe.format == PhotoFormat::Jpeg ? "jpeg" : "png");
    reader.setAutoTransform(false); // the orientation is turned below, the same way for every format
    const QSize stored = reader.size();
    if (probe.format == PhotoFormat::Jpeg) {
        // The smallest libjpeg scale 1/d that still reaches the long side
        // wanted; libjpeg rounds the scaled sides up.
        int divisor = 1;
        // The loop doubles the divisor up to 8. For example, 4000x3000 with maxLongSide 1000 tries
        // 1 (4000), 2 (2000) and 4 (1000), so the picture is decoded at 1000x750.
        while (divisor < 8 && (std::max(stored.width(), stored.height()) + divisor - 1) / divisor > maxLongSide) {
            divisor *= 2;
        }
        if (divisor > 1) {
            reader.setScaledSize(QSize((stored.width() + divisor - 1) / divisor, (stored.height() + divisor - 1) / divisor));
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        fail(error, "it cannot be decoded (" + reader.errorString().toStdString() + ")");
        return std::nullopt;
    }
    // The divisor scale is coarse, and PNG gets no scale at all, so smooth scaling brings the
    // picture down to the exact limit; a picture already within the limit skips this step.
    if (image.size() != fitLongSide(image.size(), maxLongSide)) {
        image = image.scaled(fitLongSide(image.size(), maxLongSide), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return turnUpright(image, probe.exif.orientation);
}

} // namespace

bool probePhoto(const std::string& bytes, PhotoProbe& probe, std::string* error)
{
    // The probe is cleared first so that a failure leaves no facts from an earlier call.
    probe = PhotoProbe{};
    if (bytes.empty()) {
        return fail(error, "the file is empty");
    }
    const auto format = sniffPhotoFormat(bytes);
    if (!format) {
        return fail(error, "it is not a JPEG, PNG or HEIC picture");
    }
    probe.format = *format;
    QSize size;
    if (*format == PhotoFormat::Heif) {
        HeifPicture heif;
        if (!heif.open(bytes, error)) {
            return false;
        }
        size = heif.size();
        probe.exif = heif.exif();
        // The container's turn is applied on decoding; the EXIF copy of it
        // must not be applied again.
        probe.exif.orientation = 1;
    } else {
        QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, *format == PhotoFormat::Jpeg ? "jpeg" : "png");
        size = reader.size();
        // reader.size() reads only the header, so a size that is invalid or empty means the header
        // is damaged.
        if (!size.isValid() || size.isEmpty()) {
            return fail(error, "its header is damaged (" + reader.errorString().toStdString() + ")");
        }
        std::string exifError;
        if (!readPhotoExif(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), probe.exif, &exifError)) {
            probe.exif = PhotoExif{}; // a damaged EXIF block costs its facts, not the photo
        }
    }
    // The product is computed in 64 bits, so a huge size in a header cannot overflow int.
    const std::int64_t pixels = std::int64_t(size.width()) * size.height();
    if (pixels > kMaxPhotoPixels) {
        return fail(error,
                    "it has " + std::to_string(size.width()) + "x" + std::to_string(size.height()) + " pixels ("
                        + std::to_string(pixels / 1'000'000) + " megapixels); photos of at most "
                        + std::to_string(kMaxPhotoPixels / 1'000'000) + " megapixels are imported");
    }
    // The probe's width and height are the upright size, with sides swapped for orientations 5 to
    // 8.
    const bool swap = swapsSides(probe.exif.orientation);
    probe.width = swap ? size.height() : size.width();
    probe.height = swap ? size.width() : size.height();
    return true;
}

std::optional<QImage> decodePhoto(const std::string& bytes, const PhotoProbe& probe, int maxLongSide, std::string* error)
{
    if (probe.format == PhotoFormat::Heif) {
        HeifPicture heif;
        if (!heif.open(bytes, error)) {
            return std::nullopt;
        }
        return heif.decode(maxLongSide, error);
    }
    if (probe.format == PhotoFormat::Jpeg && !jpegHasEnd(bytes)) {
        fail(error, "it is cut short (the JPEG data has no end)");
        return std::nullopt;
    }
    return decodeWithQt(bytes, probe, maxLongSide, error);
}

QImage turnUpright(const QImage& stored, int orientation)
{
    // Takes EXIF orientation codes; codes 1 and any outside 2 to 8 return the image unchanged.
    // Positive Qt angles turn clockwise, so code 6 becomes a quarter turn clockwise.
    switch (orientation) {
    case 2:
        // mirrored(true, false) flips left to right, and mirrored(false, true) flips top to
        // bottom.
        return stored.mirrored(true, false);
    case 3:
        return stored.transformed(QTransform().rotate(180));
    case 4:
        return stored.mirrored(false, true);
    case 5:
        return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7:
        return stored.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

} // namespace tamblin::platform
