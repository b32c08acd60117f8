#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tamblin::platform {

// What a photo's EXIF block says about how it was taken, as far as the
// import needs it. Absent fields were not in the block (or did not read).
struct PhotoExif {
    int orientation = 1; // 1-8: how the stored pixels turn to upright
    std::optional<double> focalLength; // millimetres, on the camera's own sensor
    std::optional<double> focalLength35mm; // the camera's 35 mm equivalent
    // The sensor's pixel density, with the unit turned into millimetres per
    // unit; together with the photo's pixel size it gives the sensor size.
    std::optional<double> focalPlaneXResolution;
    std::optional<double> focalPlaneYResolution;
    std::optional<double> focalPlaneUnitMm;
    // The size the camera wrote the picture at (the EXIF pixel dimensions),
    // which the focal-plane resolution refers to.
    std::optional<int> pixelWidth;
    std::optional<int> pixelHeight;
    // DateTimeOriginal with its sub-seconds, "YYYY:MM:DD HH:MM:SS.fff":
    // texts of this form order as the times do.
    std::optional<std::string> captureTime;
};

// Reads the EXIF block of a JPEG, PNG or TIFF held in memory. A picture
// without EXIF reads as an empty PhotoExif; false (reason in error) only
// when the bytes are not a picture exiv2 knows.
bool readPhotoExif(const std::uint8_t* data, std::size_t size, PhotoExif& exif, std::string* error = nullptr);
// The same for a bare EXIF block (a TIFF header and its directories), as
// HEIF files carry it.
bool readExifBlock(const std::uint8_t* data, std::size_t size, PhotoExif& exif, std::string* error = nullptr);

// The focal length the reconstruction service expects with a photo:
// millimetres on a frame 36 mm along the photo's long side, for a photo of
// width x height upright pixels. From the 35 mm equivalent (which cameras
// give for the frame's diagonal, 43.27 mm) or from the focal length and the
// sensor size the focal-plane resolution gives; none when neither is known.
std::optional<double> serviceFocal(const PhotoExif& exif, int width, int height);

} // namespace tamblin::platform
