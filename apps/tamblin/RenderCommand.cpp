/*
 * Renders one frame of a project or sample into a PNG. runRenderCommand drops the command word,
 * parses the rest into a RenderRequest and hands it to runRender. runRender locates the folder,
 * opens the engine's OpenGL view on it, sets the home framing, applies any orbit and saves the
 * last frame. A parse error exits with 2, a failure while rendering exits with 1, and success
 * exits with 0. The staging folder lives for the whole of runRender, so a staged sample stays on
 * disk while the view reads it.
 */
#include "RenderCommand.h"

#include "ProjectLocation.h"

#include "Engine/view/OglView.h"
#include "platform/Failure.h"

#include <QTemporaryDir>

#include <regex>

namespace tamblin::app {

bool parseRenderRequest(const std::vector<std::string>& arguments, RenderRequest& request, std::string* error)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The three value options are checked for a following value before their branches, so
        // every `arguments[++i]` below stays in range.
        const bool hasValue = i + 1 < arguments.size();
        if ((argument == "--out" || argument == "--size" || argument == "--orbit") && !hasValue) {
            return platform::fail(error, argument + " needs a value");
        }
        if (argument == "--out") {
            request.out = arguments[++i];
        } else if (argument == "--size") {
            std::smatch match;
            // Each side allows at most five digits, so stoi cannot overflow. "0x600" matches the
            // pattern but fails the < 1 test. For example, "800x600" gives width 800 and height
            // 600.
            static const std::regex size("([0-9]{1,5})x([0-9]{1,5})");
            const std::string& value = arguments[++i];
            if (!std::regex_match(value, match, size) || std::stoi(match[1]) < 1 || std::stoi(match[2]) < 1) {
                return platform::fail(error, "--size wants WIDTHxHEIGHT, not " + value);
            }
            request.width = std::stoi(match[1]);
            request.height = std::stoi(match[2]);
        } else if (argument == "--orbit") {
            const std::string& value = arguments[++i];
            try {
                size_t used = 0;
                // stof reads only a leading number, so `used` must cover the whole string: "30deg"
                // stops at 2 of 5 characters and is refused. stof's own invalid_argument and
                // out_of_range land in the same catch.
                request.orbitDegrees = std::stof(value, &used);
                if (used != value.size())
                    throw std::invalid_argument(value);
            } catch (const std::exception&) {
                return platform::fail(error, "--orbit wants degrees, not " + value);
            }
        } else if (request.project.empty()) {
            request.project = argument;
        } else {
            return platform::fail(error, "unexpected argument " + argument);
        }
    }
    // These are checked only after the loop, because the options may come in any order.
    if (request.project.empty() || request.out.empty()) {
        return platform::fail(error, "usage: render PROJECT_OR_SAMPLE --out FILE.png [--size WxH] [--orbit DEG]");
    }
    return true;
}

int runRender(const RenderRequest& request, std::ostream& out)
{
    QTemporaryDir staging;
    const std::string folder = locateProject(request.project, staging);
    if (folder.empty()) {
        out << "render: no project or sample named " << request.project << "\n";
        return 1;
    }

    engine::OglViewServices services;
    services.resourceFolder = resourceFolder();
    engine::OglView view(services);
    if (!view.initWithFrame(QRect(0, 0, request.width, request.height), folder, nullptr)) {
        out << "render: no OpenGL ES 1.1 context\n";
        return 1;
    }
    if (!view.meshLoaded()) {
        out << "render: no mesh could be read in " << folder << "\n";
        return 1;
    }
    // The size is set and the home view taken before the orbit, so the turn starts from the
    // framing the viewer shows on opening.
    view.setViewSize(request.width, request.height);
    view.OglHome();
    if (request.orbitDegrees != 0)
        view.engine()->camera().rotateAboutTargetInEye(request.orbitDegrees, {0, 1, 0});
    view.drawView(0);
    if (!view.lastFrame().save(QString::fromStdString(request.out), "PNG")) {
        out << "render: cannot write " << request.out << "\n";
        return 1;
    }
    out << "rendered " << view.mesh().triangleCount() << " triangles in " << view.mesh().chunks.size() << " chunks, "
        << view.textureIds().size() << " textures, to " << request.out << " (" << view.lastFrame().width() << "x"
        << view.lastFrame().height() << ")\n";
    return 0;
}

int runRenderCommand(const QStringList& arguments, std::ostream& out)
{
    std::vector<std::string> rest;
    // The loop starts at 1 to skip "render" itself.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        rest.push_back(arguments.at(i).toStdString());
    RenderRequest request;
    std::string error;
    if (!parseRenderRequest(rest, request, &error)) {
        out << "render: " << error << "\n";
        return 2;
    }
    return runRender(request, out);
}

} // namespace tamblin::app
