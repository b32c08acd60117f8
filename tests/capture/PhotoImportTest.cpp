/*
 * Tests importPhotos, which turns folders or lists of photo files into a project folder and
 * reports the photos written, the files skipped with reasons and those left out. Tests also cover
 * chooseSpreadSharpest, which picks photos when there are more than the limit. Each test builds
 * inputs in a fresh temporary folder, using seeded noise as detailed, distinct pictures. The
 * checks cover the written pictures, the focal and metadata files, the order, the errors and the
 * registration in a store.
 */
#include "PhotoFixtures.h"

#include "capture/import/PhotoImport.h"
#include "capture/import/PhotoSelection.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>

#include <zlib.h>

#include <filesystem>
#include <regex>

namespace tamblin::capture::test {
namespace {

namespace fs = std::filesystem;
using tamblin::test::readFile;
using tamblin::test::TempDir;
using tamblin::test::writeFile;

// A folder of photos to import and the documents folder the project goes to.
struct ImportFolders {
    // Declared first, since the two paths below are built from it in declaration order.
    TempDir temp;
    std::string photos = temp.file("photos");
    std::string documents = temp.file("Documents");
    ImportFolders()
    {
        fs::create_directories(photos);
        fs::create_directories(documents);
    }
    std::string photo(const std::string& name) const { return photos + "/" + name; }
    // The project is always named imported, so each import targets Documents/imported; the
    // existing-project case relies on that.
    PhotoImportSettings settings(int maxPhotos = 40) const
    {
        PhotoImportSettings settings;
        settings.documents = documents;
        settings.projectName = "imported";
        settings.maxPhotos = maxPhotos;
        return settings;
    }
};

// Pads one-digit seconds: 5 gives 2024:05:01 10:00:05, in EXIF's date-time text form.
std::string takenAt(int second) { return "2024:05:01 10:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second); }

// Keeps only text followed by a newline: "a", newline, newline, "b" gives a and an empty line with
// b dropped, and an empty text gives no lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

// Every pixel gets 32 random bits with alpha forced opaque; the same seed gives the same picture,
// and the detail makes blur measurable.
QImage noise(int width, int height, quint32 seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, random.generate() | 0xff000000u);
        }
    }
    return picture;
}

// Shrinking to an eighth and back removes the fine detail: 160x120 passes through 20x15.
QImage blurred(const QImage& picture)
{
    return picture.scaled(picture.width() / 8, picture.height() / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage written(const PhotoImportReport& report, std::size_t index)
{
    return QImage(QString::fromStdString(report.folder + "/" + report.photos.at(index).file));
}

// The picture's top-left corner is red, its top-right is not, and it lies
// the way the upright pattern does (wider than high, 3:2).
void expectUpright(const QImage& photo, const std::string& what)
{
    ASSERT_FALSE(photo.isNull()) << what;
    EXPECT_NEAR(double(photo.width()) / photo.height(), 1.5, 0.05) << what << ": " << photo.width() << "x" << photo.height();
    EXPECT_TRUE(isRed(photo.pixel(photo.width() / 16, photo.height() / 16))) << what;
    EXPECT_FALSE(isRed(photo.pixel(photo.width() - 1 - photo.width() / 16, photo.height() / 16))) << what;
    EXPECT_FALSE(isRed(photo.pixel(photo.width() / 16, photo.height() - 1 - photo.height() / 16))) << what;
}

TEST(PhotoImport, EveryExifOrientationComesOutUpright)
{
    ImportFolders folders;
    const QImage upright = cornerPattern();
    // Each code from 1 to 8 is stored as a camera would store it; without dates the photos come
    // back in name order.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        writePhotoWithExif(folders.photo("o" + std::to_string(orientation) + ".jpg"), storedForOrientation(upright, orientation),
                           {{"Exif.Image.Orientation", std::to_string(orientation)}});
    }
    PhotoImportReport report;
    std::string error;
    ASSERT_TRUE(importPhotos({folders.photos}, folders.settings(), report, {}, &error)) << error;
    ASSERT_EQ(report.photos.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        expectUpright(written(report, i), report.photos[i].source);
    }
}

TEST(PhotoImport, HeicPhotosComeOutUprightWithTheirFocal)
{
    ImportFolders folders;
    const QImage upright = cornerPattern(128, 86);
    // A phone's HEIC: the turn in the container, the same turn in its EXIF
    // copy (which must not be applied twice) and the focal length.
    for (int i = 0; i < 4; ++i) {
        // Even files carry orientation 6 and are stored 86x128, odd ones 1; a 128x86 result shows
        // the turn was applied exactly once.
        const int orientation = i % 2 == 0 ? 6 : 1;
        if (!writeHeic(folders.photo("IMG_" + std::to_string(i) + ".HEIC"), storedForOrientation(upright, orientation),
                       orientation,
                       {{"Exif.Image.Orientation", std::to_string(orientation)}, {"Exif.Photo.FocalLengthIn35mmFilm", "26"}})) {
            GTEST_SKIP() << "libheif has no HEVC encoder here";
        }
    }
    PhotoImportReport report;
    std::string error;
    ASSERT_TRUE(importPhotos({folders.photos}, folders.settings(), report, {}, &error)) << error;
    ASSERT_EQ(report.photos.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const QImage photo = written(report, i);
        ASSERT_EQ(photo.size(), upright.size()) << report.photos[i].source;
        EXPECT_TRUE(isRed(photo.pixel(4, 4))) << report.photos[i].source;
        EXPECT_FALSE(isRed(photo.pixel(photo.width() - 5, 4))) << report.photos[i].source;
        ASSERT_TRUE(report.photos[i].focal.has_value());
        // 26 mm for the diagonal of a 64:43 frame, along its long side.
        EXPECT_NEAR(*report.photos[i].focal, 26 * 36 / std::hypot(36.0, 24.0) * std::hypot(128.0, 86.0) / 128.0, 0.01);
    }
}

// The focal sent with each photo, from whatever its EXIF gives, in the
// project's "focal" file (line k for photo k) that the upload reads.
TEST(PhotoImport, FocalLengthFromExifIsKeptForEachPhoto)
{
    struct Row {
        const char* name;
        ExifEntries exif;
        const char* focal; // the "focal" file's line
    };
    const Row rows[] = {
        // 35 mm equivalent of a 3:2 picture: the same along the long side.
        {"equivalent 3:2", {{"Exif.Photo.FocalLengthIn35mmFilm", "50"}}, "50"},
        // A phone's 4:3: 26 mm on the diagonal is 27.04 mm on the long side.
        {"equivalent 4:3", {{"Exif.Photo.FocalLengthIn35mmFilm", "26"}}, "27.04"},
        // 24 mm on a 23.5 mm wide APS-C sensor of 6000 pixels (per inch).
        {"focal plane",
         {{"Exif.Photo.FocalLength", "24/1"},
          {"Exif.Photo.FocalPlaneXResolution", "6485/1"},
          {"Exif.Photo.FocalPlaneYResolution", "6485/1"},
          {"Exif.Photo.FocalPlaneResolutionUnit", "2"},
          {"Exif.Photo.PixelXDimension", "6000"},
          {"Exif.Photo.PixelYDimension", "4000"}},
         "36.77"},
        // A focal length without a sensor size says nothing of the angle.
        {"focal length alone", {{"Exif.Photo.FocalLength", "4250/1000"}}, ""},
        {"no EXIF", {}, ""},
    };
    // For the focal-plane row, 6000 pixels at 6485 per inch is 23.50 mm, and 24 mm scaled by
    // 36/23.50 gives 36.77.
    ImportFolders folders;
    int second = 0;
    for (const Row& row : rows) {
        ExifEntries exif = row.exif;
        // Distinct seconds put the photos in row order, so focal line k belongs to row k.
        exif["Exif.Photo.DateTimeOriginal"] = takenAt(second++);
        // The 4:3 row's picture is 64x48 and the rest are 60x40, the shapes the expected values
        // assume.
        const bool fourThirds = std::string(row.name) == "equivalent 4:3";
        writePhotoWithExif(folders.photo(std::string(row.name) + ".jpg"), noise(fourThirds ? 64 : 60, fourThirds ? 48 : 40, 1),
                           exif);
    }
    PhotoImportReport report;
    std::string error;
    ASSERT_TRUE(importPhotos({folders.photos}, folders.settings(), report, {}, &error)) << error;
    // Rows with no usable focal still get a line, an empty one, so the line count matches the
    // photos.
    const std::vector<std::string> focals = lines(readFile(report.folder + "/focal"));
    ASSERT_EQ(focals.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(focals[i], rows[i].focal) << rows[i].name;
    }
}

// Dated photos come first by time, ties by file name (a before b); undated ones follow by name,
// the PNG included.
TEST(PhotoImport, PhotosComeInCaptureTimeOrderThenByName)
{
    ImportFolders folders;
    const std::pair<const char*, const char*> photos[] = {
        {"b.jpg", "2024:05:01 10:00:02"},
        {"a.jpg", "2024:05:01 10:00:02"},
        {"c.jpg", "2024:05:01 10:00:01"},
        {"d.jpg", nullptr},
        {"0.png", nullptr},
        {"z.jpg", "2023:12:31 23:59:59"},
    };
    for (const auto& [name, time] : photos) {
        ExifEntries exif;
        if (time != nullptr) {
            exif["Exif.Photo.DateTimeOriginal"] = time;
        }
        writePhotoWithExif(folders.photo(name), noise(32, 24, 3), exif, std::string(name).ends_with(".png") ? "PNG" : "JPEG");
    }
    PhotoImportReport report;
    std::string error;
    ASSERT_TRUE(importPhotos({folders.photos}, folders.settings(), report, {}, &error)) << error;
    std::vector<std::string> order;
    for (const ImportedPhoto& photo : report.photos) {
        order.push_back(fs::path(photo.source).filename().string());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"z.jpg", "c.jpg", "a.jpg", "b.jpg", "0.png", "d.jpg"}));
}

// The project is what a finished capture leaves: numbered photos, one
// no-attitude line each, an icon, registered to be submitted.
TEST(PhotoImport, TheProjectIsAFinishedCapture)
{
    ImportFolders folders;
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(folders.photo("p" + std::to_string(i) + ".jpg"));
        writePhotoWithExif(files.back(), cornerPattern(2100, 1400), {});
    }
    PhotoImportReport report;
    std::string error;
    ASSERT_TRUE(importPhotos(files, folders.settings(), report, {}, &error)) << error;
    // A two-digit index from 00 to 03, then uppercase hex in 8-4-4-4-12 groups, then .jpg.
    const std::regex name(R"(image_0[0-3]_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.jpg)");
    for (std::size_t i = 0; i < report.photos.size(); ++i) {
        EXPECT_TRUE(std::regex_match(report.photos[i].file, name)) << report.photos[i].file;
        // The number in the name is the photo's place in the report.
        EXPECT_EQ(report.photos[i].file.substr(0, 9), "image_0" + std::to_string(i) + "_");
        // Decoded at half scale: under the long-side cap, aspect kept.
        EXPECT_EQ(written(report, i).size(), QSize(1050, 700));
    }
    const std::vector<std::string> metadata = lines(readFile(report.folder + "/metadata"));
    EXPECT_EQ(metadata, std::vector<std::string>(4, "0.500000,-0.000000,-0.000000,0.000000"));
    EXPECT_EQ(QImage(QString::fromStdString(report.folder + "/icon.jpg")).size(), QSize(kTabletIconSide, kTabletIconSide));

    TempDir home;
    platform::UserDefaults defaults{home.file("defaults.json")};
    storage::CoreObj store{defaults, nullptr};
    registerImportedProject(store, report.projectName);
    // Registration gives the new project the ID -1 and the status to_create, marked as the user's
    // own.
    ASSERT_EQ(store.projectList(), std::vector<std::string>{"imported"});
    EXPECT_EQ(store.projectIDList(), std::vector<std::string>{"-1"});
    EXPECT_EQ(store.projectStatusList(), std::vector<std::string>{"to_create"});
    EXPECT_TRUE(store.ProjectIsFromUser("imported"));
}

// A PNG whose header claims a size its few bytes do not hold: what a
// 100-megapixel picture looks like before it is decoded.
std::string pngClaiming(int width, int height)
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "PNG");
    std::string png(bytes.constData(), std::size_t(bytes.size()));
    // IHDR's data starts at 16: width and height big-endian, its CRC at 29.
    auto put32 = [&png](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            png[at + std::size_t(i)] = char((value >> (24 - 8 * i)) & 0xff);
        }
    };
    put32(16, std::uint32_t(width));
    put32(20, std::uint32_t(height));
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12; recomputing it
    // keeps the header valid, so the file fails on its size rather than its checksum.
    put32(29, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    return png;
}

// Four good photos and five bad files share a folder: the import succeeds with the four and lists
// each bad file, by full path, with a reason containing the expected words.
TEST(PhotoImport, BadFilesAreNamedWithTheReasonAndTheOthersImported)
{
    ImportFolders folders;
    for (int i = 0; i < 4; ++i) {
        writePhotoWithExif(folders.photo("good" + std::to_string(i) + ".jpg"), noise(64, 48, quint32(i)), {});
    }
    // A good JPEG's bytes; the cut-short file takes their first two thirds.
    const std::string jpeg = readFile(folders.photo("good0.jpg"));
    struct Row {
        const char* file;
        std::string content;
        const char* reason;
    };
    // The HEIC row needs the explicit length 24 because the literal holds zero bytes, and it is
    // split after \x18 since a hex escape would otherwise swallow the following f.
    const Row rows[] = {
        {"notes.jpg", "these are not pixels\n", "not a JPEG, PNG or HEIC picture"},
        {"empty.jpg", "", "the file is empty"},
        {"cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3), "cut short"},
        {"huge.png", pngClaiming(10000, 10000), "10000x10000 pixels (100 megapixels)"},
        {"broken.heic",
         std::string("\0\0\0\x18"
                     "ftypheic\0\0\0\0mif1heic",
                     24)
             + "garbage",
         "HEIC"},
    };
    for (const Row& row : rows) {
        writeFile(folders.photo(row.file), row.content);
    }
    PhotoImportReport report;
    std::string error;
    ASSERT_TRUE(importPhotos({folders.photos}, folders.settings(), report, {}, &error)) << error;
    EXPECT_EQ(report.photos.size(), 4u);
    ASSERT_EQ(report.skipped.size(), std::size(rows));
    for (const Row& row : rows) {
        const auto skipped = std::find_if(report.skipped.begin(), report.skipped.end(),
                                          [&](const SkippedFile& file) { return file.path == folders.photo(row.file); });
        ASSERT_NE(skipped, report.skipped.end()) << row.file;
        EXPECT_NE(skipped->reason.find(row.reason), std::string::npos) << row.file << ": " << skipped->reason;
    }
}

// Each of four imports fails with a matching error; the existing project's metadata stays as it
// was and Documents still holds only that folder, so a failure leaves nothing behind.
TEST(PhotoImport, NothingUsableMakesNoProjectAndLosesNothing)
{
    ImportFolders folders;
    writeFile(folders.photo("readme.txt"), "no photos here");
    writeFile(folders.photo("one.jpg"), "");
    // A project of that name exists already: it stays as it is.
    const std::string existing = folders.documents + "/imported";
    fs::create_directories(existing);
    writeFile(existing + "/metadata", "kept\n");
    struct Row {
        const char* name;
        std::vector<std::string> inputs;
        const char* error;
    };
    const std::string empty = folders.temp.file("empty");
    fs::create_directories(empty);
    for (int i = 0; i < 4; ++i) {
        writePhotoWithExif(folders.temp.file("ok" + std::to_string(i) + ".jpg"), noise(16, 16, quint32(i)), {});
    }
    // A missing folder reports the same 0 usable photos as an empty one; the four good photos fail
    // only because Documents/imported exists.
    const Row rows[] = {
        {"nothing usable", {folders.photos}, "0 usable photos"},
        {"an empty folder", {empty}, "0 usable photos"},
        {"a missing folder", {folders.temp.file("gone")}, "0 usable photos"},
        {"the project exists",
         {folders.temp.file("ok0.jpg"), folders.temp.file("ok1.jpg"), folders.temp.file("ok2.jpg"), folders.temp.file("ok3.jpg")},
         "exists already"},
    };
    for (const Row& row : rows) {
        PhotoImportReport report;
        std::string error;
        EXPECT_FALSE(importPhotos(row.inputs, folders.settings(), report, {}, &error)) << row.name;
        EXPECT_NE(error.find(row.error), std::string::npos) << row.name << ": " << error;
        EXPECT_EQ(readFile(existing + "/metadata"), "kept\n") << row.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(folders.documents), fs::directory_iterator()), 1) << row.name;
    }
}

// Eight photos over a limit of four: the runs are the four pairs, the sharper of each is kept and
// the blurred ones are reported as left out, in capture order.
TEST(PhotoImport, OverTheLimitTheSharpestOfEachStretchAreKept)
{
    ImportFolders folders;
    // Eight photos in four pairs; in each pair one is blurred (shaken).
    const bool blurredFirst[] = {true, false, false, true};
    std::vector<std::string> blurredNames;
    for (int i = 0; i < 8; ++i) {
        // Works out to p0, p3, p5 and p6 blurred.
        const bool blur = (i % 2 == 0) == blurredFirst[i / 2];
        const std::string name = "p" + std::to_string(i) + ".jpg";
        const QImage sharp = noise(160, 120, quint32(i));
        writePhotoWithExif(folders.photo(name), blur ? blurred(sharp) : sharp, {{"Exif.Photo.DateTimeOriginal", takenAt(i)}});
        if (blur) {
            blurredNames.push_back(folders.photo(name));
        }
    }
    PhotoImportReport report;
    std::string error;
    ASSERT_TRUE(importPhotos({folders.photos}, folders.settings(4), report, {}, &error)) << error;
    EXPECT_EQ(report.photos.size(), 4u);
    EXPECT_EQ(report.leftOut, blurredNames);
}

// Runs of nearly equal length split the whole order, one photo is kept from each run, and the
// indices come back ascending.
TEST(PhotoSelection, RunsOfNearlyEqualLengthCoverTheWholeOrder)
{
    struct Row {
        std::vector<double> sharpness;
        std::size_t keep;
        std::vector<std::size_t> kept;
    };
    // Asking for more than there are keeps all; in the ten-photo row the run maxima are 5 at 0, 9
    // at 3, 2 at 6 and 3 at 7, the tie between 7 and 8 going to 7.
    const Row rows[] = {
        {{1, 2, 3}, 5, {0, 1, 2}},
        // Ten into four runs: [0,2) [2,5) [5,7) [7,10).
        {{5, 1, 1, 9, 1, 1, 2, 3, 3, 1}, 4, {0, 3, 6, 7}},
        // Ties keep the earlier photo.
        {{4, 4, 4, 4}, 2, {0, 2}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(chooseSpreadSharpest(row.sharpness, row.keep), row.kept);
    }
}

} // namespace
} // namespace tamblin::capture::test
