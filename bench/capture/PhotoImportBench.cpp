// Importing a folder of phone photos. Ours: `importPhotos` on 40 JPEGs of
// 4032x3024 (12 megapixels) with EXIF: read each file, its EXIF and header,
// decode it (libjpeg through Qt, at the half scale the import writes), turn
// it upright, encode it as JPEG 0.85, write it, then the metadata, focal and
// icon files. The rival: decoding the same 40 files alone with the same
// decoder at the same scale (read the file, QImageReader into a QImage),
// nothing else. Both run interleaved in this process; the medians and the
// ratio are printed. A full-size decode of the same files is printed beside
// them for scale.
#include "Interleaved.h"
#include "WarmHeap.h"
#include "capture/import/PhotoImport.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace tamblin;

constexpr int kPhotos = 40;
constexpr int kDistinct = 8; // pictures drawn; each is written five times with its own EXIF
constexpr int kWidth = 4032;
constexpr int kHeight = 3024;

// Something with a phone photo's detail: shapes with hard edges over a
// gradient, and sensor-like noise; about 4 MB as JPEG 0.92.
QImage photoLikePicture(quint32 seed)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(90, 140, 200));
    sky.setColorAt(1, QColor(60, 50, 40));
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3000; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256)));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(kWidth), random.bounded(kHeight)), random.bounded(8, 120),
                            random.bounded(8, 120));
    }
    painter.end();
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int n = int(random.bounded(17)) - 8;
            const QRgb p = row[x];
            row[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255), std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return picture;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Fixture {
    std::string folder;
    std::string photos;
    std::string documents;
    std::vector<std::string> files;
    double megabytes = 0;

    Fixture()
    {
        folder = (fs::temp_directory_path() / "tamblin-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        photos = folder + "/photos";
        documents = folder + "/Documents";
        fs::create_directories(photos);
        fs::create_directories(documents);
        for (int d = 0; d < kDistinct; ++d) {
            const std::string drawn = photos + "/drawn.jpg";
            if (!photoLikePicture(quint32(d + 1)).save(QString::fromStdString(drawn), "JPEG", 92))
                std::abort();
            for (int copy = 0; copy < kPhotos / kDistinct; ++copy) {
                const int index = copy * kDistinct + d;
                char name[64];
                std::snprintf(name, sizeof name, "/IMG_%04d.JPG", index);
                files.push_back(photos + name);
                fs::copy_file(drawn, files.back());
                auto image = Exiv2::ImageFactory::open(files.back());
                image->readMetadata();
                Exiv2::ExifData& exif = image->exifData();
                exif["Exif.Image.Make"] = "Bench";
                exif["Exif.Image.Orientation"] = "1";
                exif["Exif.Photo.FocalLength"] = "4250/1000";
                exif["Exif.Photo.FocalLengthIn35mmFilm"] = "26";
                char time[32];
                std::snprintf(time, sizeof time, "2024:05:01 10:%02d:%02d", index / 60, index % 60);
                exif["Exif.Photo.DateTimeOriginal"] = time;
                image->writeMetadata();
                megabytes += double(fs::file_size(files.back())) / 1e6;
            }
            fs::remove(drawn);
        }
        std::sort(files.begin(), files.end());
    }
    ~Fixture() { fs::remove_all(folder); }
};

// The rival: each file read and decoded, by the decoder the import uses, at
// the size given (half: what the import decodes; none: full size).
void decodeAlone(const std::vector<std::string>& files, bool half)
{
    for (const std::string& file : files) {
        const std::string bytes = readFile(file);
        QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setAutoTransform(false);
        if (half)
            reader.setScaledSize(QSize(kWidth / 2, kHeight / 2));
        QImage image;
        if (!reader.read(&image) || image.isNull())
            std::abort();
    }
}

} // namespace

// bench_photo_import [--rounds=N]
int main(int argc, char** argv)
{
    // Both sides alike: freed memory stays the process's (warm).
    bench::retainFreedMemory();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    const int rounds = argc > 1 && std::strncmp(argv[1], "--rounds=", 9) == 0 ? std::max(1, std::atoi(argv[1] + 9)) : 5;
    Fixture f;
    int imported = 0;
    const auto runs = bench::interleaved(rounds,
                                         {{"import",
                                           [&] {
                                               capture::PhotoImportSettings settings;
                                               settings.documents = f.documents;
                                               settings.projectName = "import" + std::to_string(imported++);
                                               capture::PhotoImportReport report;
                                               std::string error;
                                               if (!capture::importPhotos({f.photos}, settings, report, {}, &error)
                                                   || report.photos.size() != kPhotos) {
                                                   std::fprintf(stderr, "import failed: %s\n", error.c_str());
                                                   std::abort();
                                               }
                                           }},
                                          {"decode half", [&] { decodeAlone(f.files, true); }},
                                          {"decode full", [&] { decodeAlone(f.files, false); }}});
    const bench::Runs& ours = runs.at("import");
    const bench::Runs& rival = runs.at("decode half");
    const bench::Runs& full = runs.at("decode full");
    std::printf("%d JPEGs of %dx%d (%.1f MB in all), %d rounds, medians; load average %.1f\n", kPhotos, kWidth, kHeight,
                f.megabytes, rounds, bench::loadAverage());
    std::printf("import %.0f ms (%.1f ms/photo); decoding alone at the same half scale %.0f ms (%.1f ms/photo): %.2fx by wall "
                "time, %.2fx by CPU time (goal at most 1.5x)\n",
                ours.medianWall() * 1e3, ours.medianWall() * 1e3 / kPhotos, rival.medianWall() * 1e3,
                rival.medianWall() * 1e3 / kPhotos, ours.medianWall() / rival.medianWall(), ours.medianCpu() / rival.medianCpu());
    std::printf("for scale: decoding them at full size %.0f ms (%.1f ms/photo); the import takes %.2fx that\n",
                full.medianWall() * 1e3, full.medianWall() * 1e3 / kPhotos, ours.medianWall() / full.medianWall());
    return 0;
}
