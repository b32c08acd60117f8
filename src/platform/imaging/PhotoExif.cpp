/*
 * Reads a photo's EXIF tags through exiv2 into a PhotoExif, and turns them into the focal length
 * the reconstruction service takes. The two readers, one for a whole picture file and one for a
 * bare EXIF block, each reset the output first. Each hands the parsed tags to the same fill step
 * and turns any std::exception into a false return with a reason. fill passes each tag through
 * small helpers that give none for a missing, empty, zero-denominator, non-positive or
 * out-of-range value, so each field is either plausible or absent. serviceFocal then reads only
 * those fields, and prefers the 35 mm equivalent to the sensor-size route.
 */
#include "platform/imaging/PhotoExif.h"

#include "platform/Failure.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tamblin::platform {

namespace {

const Exiv2::Exifdatum* find(const Exiv2::ExifData& data, const char* key)
{
    // A key that is present but holds no values counts as missing, so no caller ever converts an
    // empty datum.
    const auto found = data.findKey(Exiv2::ExifKey(key));
    return found == data.end() || found->count() == 0 ? nullptr : &*found;
}

std::optional<double> positiveNumber(const Exiv2::ExifData& data, const char* key)
{
    const Exiv2::Exifdatum* datum = find(data, key);
    if (datum == nullptr) {
        return std::nullopt;
    }
    // Read as a rational: a focal length stored as 425/100 gives 4.25, while negative, zero or
    // non-finite results give none.
    const Exiv2::Rational ratio = datum->toRational();
    if (ratio.second == 0) {
        return std::nullopt; // 0/0 is how cameras write "unknown"
    }
    const double value = double(ratio.first) / double(ratio.second);
    return std::isfinite(value) && value > 0 ? std::optional(value) : std::nullopt;
}

std::optional<int> positiveInteger(const Exiv2::ExifData& data, const char* key)
{
    const Exiv2::Exifdatum* datum = find(data, key);
    if (datum == nullptr) {
        return std::nullopt;
    }
    const long value = datum->toLong();
    // The upper bound keeps the value inside an int and turns away absurd dimensions; 4032 passes,
    // while 0 (unknown) and negatives give none.
    return value > 0 && value <= 1'000'000 ? std::optional(int(value)) : std::nullopt;
}

// Millimetres of one FocalPlaneResolutionUnit: 2 inch (also what a missing
// unit means), 3 centimetre, 4 millimetre, 5 micrometre.
std::optional<double> unitMillimetres(const Exiv2::ExifData& data)
{
    const Exiv2::Exifdatum* datum = find(data, "Exif.Photo.FocalPlaneResolutionUnit");
    // A missing unit tag counts as code 2, which is 25.4 mm. An unknown code gives none, and that
    // later stops the sensor-size route in serviceFocal.
    switch (datum == nullptr ? 2 : datum->toLong()) {
    case 2:
        return 25.4;
    case 3:
        return 10.0;
    case 4:
        return 1.0;
    case 5:
        return 0.001;
    default:
        return std::nullopt;
    }
}

// "YYYY:MM:DD HH:MM:SS" with the sub-seconds appended; none for the blank
// or zero dates cameras write when their clock was not set.
std::optional<std::string> captureTime(const Exiv2::ExifData& data)
{
    // The original capture time comes first; the image's DateTime tag is only the fallback.
    const Exiv2::Exifdatum* datum = find(data, "Exif.Photo.DateTimeOriginal");
    if (datum == nullptr) {
        datum = find(data, "Exif.Image.DateTime");
    }
    if (datum == nullptr) {
        return std::nullopt;
    }
    std::string text = datum->toString();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // All six fields must parse, but only the year, month and day are range-checked, so an
    // all-zero date fails on its year.
    if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) != 6 || year < 1900
        || month < 1 || month > 12 || day < 1 || day > 31) {
        return std::nullopt;
    }
    // Printing again with zero padding gives every result the same fixed width, so a month read as
    // 3 becomes 03 and the texts compare in time order.
    char normal[32];
    std::snprintf(normal, sizeof normal, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    std::string result = normal;
    if (const Exiv2::Exifdatum* sub = find(data, "Exif.Photo.SubSecTimeOriginal")) {
        std::string digits;
        for (const char c : sub->toString()) {
            if (c >= '0' && c <= '9') {
                digits += c;
            }
        }
        // Only the digits are kept, then padded or cut to three: "5" becomes "500" (half a second)
        // and "12345" becomes "123".
        digits.resize(3, '0');
        result += "." + digits;
    } else {
        // Without a sub-second tag the text still ends in three digits, so every result has the
        // same length.
        result += ".000";
    }
    return result;
}

void fill(const Exiv2::ExifData& data, PhotoExif& exif)
{
    if (const Exiv2::Exifdatum* orientation = find(data, "Exif.Image.Orientation")) {
        const long value = orientation->toLong();
        // A value outside 1-8 falls back to 1 (as stored); a missing tag leaves the default, which
        // is also 1.
        exif.orientation = value >= 1 && value <= 8 ? int(value) : 1;
    }
    exif.focalLength = positiveNumber(data, "Exif.Photo.FocalLength");
    // The equivalent is an integer tag. Zero, which cameras write for unknown, gives none and
    // leaves the field unset.
    if (const auto equivalent = positiveInteger(data, "Exif.Photo.FocalLengthIn35mmFilm")) {
        exif.focalLength35mm = double(*equivalent);
    }
    exif.focalPlaneXResolution = positiveNumber(data, "Exif.Photo.FocalPlaneXResolution");
    exif.focalPlaneYResolution = positiveNumber(data, "Exif.Photo.FocalPlaneYResolution");
    exif.focalPlaneUnitMm = unitMillimetres(data);
    exif.pixelWidth = positiveInteger(data, "Exif.Photo.PixelXDimension");
    exif.pixelHeight = positiveInteger(data, "Exif.Photo.PixelYDimension");
    exif.captureTime = captureTime(data);
}

} // namespace

bool readPhotoExif(const std::uint8_t* data, std::size_t size, PhotoExif& exif, std::string* error)
{
    exif = PhotoExif{};
    try {
        // exiv2 works out the format from the bytes themselves; a null result means it recognised
        // none.
        auto image = Exiv2::ImageFactory::open(data, long(size));
        if (image.get() == nullptr) {
            return fail(error, "not a picture the EXIF reader knows");
        }
        // The metadata is parsed only here, and a damaged block throws, which the catch below
        // turns into the reason.
        image->readMetadata();
        fill(image->exifData(), exif);
        return true;
    } catch (const std::exception& exception) {
        return fail(error, std::string("its EXIF block does not read: ") + exception.what());
    }
}

bool readExifBlock(const std::uint8_t* data, std::size_t size, PhotoExif& exif, std::string* error)
{
    exif = PhotoExif{};
    try {
        Exiv2::ExifData parsed;
        // decode takes a 32-bit length, so a larger size is clamped rather than wrapped.
        Exiv2::ExifParser::decode(parsed, data, std::uint32_t(std::min<std::size_t>(size, UINT32_MAX)));
        fill(parsed, exif);
        return true;
    } catch (const std::exception& exception) {
        return fail(error, std::string("its EXIF block does not read: ") + exception.what());
    }
}

std::optional<double> serviceFocal(const PhotoExif& exif, int width, int height)
{
    // A non-positive size gives none before any division by the long side.
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const double longSide = std::max(width, height);
    const double diagonal = std::hypot(double(width), double(height));
    // Worked case: a 4000 x 3000 photo with an equivalent of 26 gives 26 × 36 / 43.27 × 5000 /
    // 4000, which is about 27.0 mm.
    if (exif.focalLength35mm) {
        // The equivalent scales the frame's diagonal to 43.27 mm; the
        // service scales the long side to 36 mm. Equal for 3:2 pictures,
        // 4 % apart for a phone's 4:3.
        return *exif.focalLength35mm * 36.0 / std::hypot(36.0, 24.0) * diagonal / longSide;
    }
    // All four fields are needed; for example, a 4.25 mm lens on a sensor whose long side is 6 mm
    // gives 4.25 × 36 / 6 = 25.5.
    if (exif.focalLength && exif.focalPlaneXResolution && exif.focalPlaneYResolution && exif.focalPlaneUnitMm) {
        // The resolution refers to the picture as the camera wrote it; the
        // sensor's long side is the same whichever way it was turned.
        const double pixelsX = exif.pixelWidth.value_or(std::max(width, height));
        // When the EXIF pixel dimensions are missing, the upright size stands in, with its long
        // side taken as X.
        const double pixelsY = exif.pixelHeight.value_or(std::min(width, height));
        // Pixels divided by pixels-per-unit give units, and times millimetres-per-unit give
        // millimetres: 4000 px at 1000 px per centimetre is 4 cm, or 40 mm.
        const double sensorX = pixelsX / *exif.focalPlaneXResolution * *exif.focalPlaneUnitMm;
        const double sensorY = pixelsY / *exif.focalPlaneYResolution * *exif.focalPlaneUnitMm;
        const double sensorLong = std::max(sensorX, sensorY);
        // A sensor long side outside 0.5-200 mm is taken as a bad tag and gives none.
        if (sensorLong > 0.5 && sensorLong < 200) {
            return *exif.focalLength * 36.0 / sensorLong;
        }
    }
    return std::nullopt;
}

} // namespace tamblin::platform
