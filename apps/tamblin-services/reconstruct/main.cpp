// tamblin-reconstruct: the stand-in service's worker that turns a scene's
// photos into a textured mesh with colmap. It reports "progress <percent>
// <stage>" lines, "time <stage> <wall seconds> <cpu seconds>" as each stage
// ends, and ends with "progress 100 done" or "error <reason>" on its
// standard output; the service ends it when it runs too long.
#include "Pipeline.h"
#include "StandInCube.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char* const kUsage = R"(usage: tamblin-reconstruct --work <folder> [options] <photo>[@<focal>] ...

  Photos are files below <folder>/images; focal is the focal length in
  millimetres on a frame 36 mm along the photo's long side. A photo without
  it has its focal length estimated.

  --cube               no reconstruction: checks the photos are readable and
                       makes the stand-in textured cube
  --colmap PROGRAM     the colmap program (colmap)
  --threads N          threads for each colmap stage (2)
  --max-faces N        faces of the mesh at most (500000)
  --max-image-size N   photos are scaled down to this side for features (1600)
  --max-features N     features of a photo at most (2048)
  --texture-size N     side of the texture at most (1024, the viewer's limit)
)";

bool parsePositive(const char* text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    tamblin::reconstruct::Job job;
    bool cube = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        long number = 0;
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument == "--cube") {
            cube = true;
        } else if (argument == "--work" && hasValue) {
            job.work = argv[++i];
        } else if (argument == "--colmap" && hasValue) {
            job.colmap = argv[++i];
        } else if (argument == "--threads" && hasValue && parsePositive(argv[++i], number)) {
            job.threads = static_cast<int>(number);
        } else if (argument == "--max-faces" && hasValue && parsePositive(argv[++i], number)) {
            job.maxFaces = static_cast<std::size_t>(number);
        } else if (argument == "--max-image-size" && hasValue && parsePositive(argv[++i], number)) {
            job.maxImageSize = static_cast<int>(number);
        } else if (argument == "--max-features" && hasValue && parsePositive(argv[++i], number)) {
            job.maxFeatures = static_cast<int>(number);
        } else if (argument == "--texture-size" && hasValue && parsePositive(argv[++i], number)) {
            job.textureSize = static_cast<int>(number);
        } else if (argument.rfind("--", 0) != 0) {
            const std::size_t at = argument.rfind('@');
            tamblin::reconstruct::Photo photo;
            photo.file = argument.substr(0, at);
            photo.focal35 = at == std::string::npos ? 0 : std::atof(argument.c_str() + at + 1);
            if (photo.file.empty() || photo.file.find('/') != std::string::npos
                || (at != std::string::npos && photo.focal35 <= 0)) {
                std::fprintf(stderr, "tamblin-reconstruct: bad photo \"%s\"\n\n%s", argument.c_str(), kUsage);
                return 2;
            }
            job.photos.push_back(photo);
        } else {
            std::fprintf(stderr, "tamblin-reconstruct: unexpected \"%s\"\n\n%s", argument.c_str(), kUsage);
            return 2;
        }
    }
    if (job.work.empty() || job.photos.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The service that started this worker may be killed and started again
    // while it runs: it ends this process group (colmap included) by this
    // number before it uses the folder again.
    std::ofstream(job.work + "/worker.pid") << ::getpgrp() << "\n";
    // colmap's threads that wait for work otherwise spin on the core another
    // one needs: on a machine with other work that made stages several
    // times slower.
    ::setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
    std::string error;
    const auto progress = [](int percent, const std::string& stage) {
        std::printf("progress %d %s\n", percent, stage.c_str());
        std::fflush(stdout);
    };
    const bool done = cube
        ? tamblin::reconstruct::writeStandInCube(job, progress, &error)
        : tamblin::reconstruct::reconstruct(job, progress, &error, [](const std::string& stage, double wall, double cpu) {
              std::printf("time %s %.2f %.2f\n", stage.c_str(), wall, cpu);
              std::fflush(stdout);
          });
    if (!done) {
        std::printf("error %s\n", error.c_str());
        return 1;
    }
    std::printf("progress 100 done\n");
    return 0;
}
