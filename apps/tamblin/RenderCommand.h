#pragma once

#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

namespace tamblin::app {

struct RenderRequest {
    // A project folder, a project name under the documents folder, or the
    // name of one of the sample scenes.
    std::string project;
    std::string out;
    int width = 1024;
    int height = 768;
    // A turn of the model about the vertical axis through its centre.
    float orbitDegrees = 0;
};

// Parses "PROJECT --out FILE [--size WxH] [--orbit DEG]"; false (with the
// reason in error) when an argument does not read.
bool parseRenderRequest(const std::vector<std::string>& arguments, RenderRequest& request, std::string* error);

// Renders one frame of the viewer headless, as the viewer shows it after
// opening, into a PNG. The drawable is landscape, so the picture is
// max(W, H) x min(W, H).
int runRender(const RenderRequest& request, std::ostream& out);
// The command line's positional arguments, "render" first.
int runRenderCommand(const QStringList& arguments, std::ostream& out);

} // namespace tamblin::app
