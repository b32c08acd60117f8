// Writes the sample scenes into the build's resource folder:
// "<name>_scene.3dp", "<name>_icon.jpg", "<name>_tex.msh", "<name>_tex.mtl"
// and "<name>_tex_0.jpg" for each sample.
//
//   tamblin-samplegen <resource folder> [detail]
//
// Detail 1 gives a few thousand triangles per sample; each step up
// multiplies them (the release build uses 4).
#include "Engine/samplegen/SampleWriter.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <resource folder> [detail]\n", argv[0]);
        return 2;
    }
    const int detail = argc == 3 ? std::atoi(argv[2]) : 1;
    if (detail < 1 || detail > 8) {
        std::fprintf(stderr, "detail must be 1 to 8\n");
        return 2;
    }
    return tamblin::samplegen::writeSamples(argv[1], detail) ? 0 : 1;
}
