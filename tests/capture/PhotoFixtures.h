#pragma once

#include <QImage>

#include <map>
#include <string>

namespace tamblin::capture::test {

// EXIF entries to write, by exiv2 key ("Exif.Image.Orientation") and value
// in exiv2's text form ("6", "26", "4250/1000", "2024:05:01 10:00:00").
using ExifEntries = std::map<std::string, std::string>;

// A 3:2 picture, upright: a red block in its top-left corner, blue elsewhere.
QImage cornerPattern(int width = 96, int height = 64);
bool isRed(QRgb pixel);

// How a camera stores an upright picture for an EXIF orientation (1-8):
// the pixels as the file holds them, mapped from the EXIF definition of
// each value (where the stored picture's first row and column lie).
QImage storedForOrientation(const QImage& upright, int orientation);

// Writes the picture as JPEG (or PNG) with the EXIF entries added by exiv2.
void writePhotoWithExif(const std::string& path, const QImage& picture, const ExifEntries& exif, const char* format = "JPEG");
// Writes the picture as HEIC (HEVC by libheif's encoder) with a turn the
// container applies (EXIF orientation code) and the EXIF entries; false
// when no HEVC encoder is installed.
bool writeHeic(const std::string& path, const QImage& picture, int orientation, const ExifEntries& exif);

} // namespace tamblin::capture::test
