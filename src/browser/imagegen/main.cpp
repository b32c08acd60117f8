// Draws the browser's images into a folder at build time: the thumbnail
// overlays, the big capture button's states and the sign-in badges. Every
// image is our own drawing; the program loads them by file name through the
// Qt resource system.
#include "BrowserImages.h"

#include <QGuiApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tamblin-imagegen <output folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::string error;
    if (!tamblin::imagegen::writeBrowserImages(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "tamblin-imagegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
