// tamblin-synth: renders a synthetic capture sequence (frames, device
// attitude, ground truth) into a folder; see docs/capture-sequence.md.
#include "PackageVersion.h"
#include "synth/SequenceOptions.h"
#include "synth/SequenceWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Printed to stdout for help. It goes to stderr when there are no arguments or when the command
// line cannot be parsed.
const char* const kUsage = R"(usage: tamblin-synth --out <folder> [options]

Renders a synthetic capture sequence: frames of a scene seen along a camera
path, the device attitude of each frame and the ground truth.

  --frames N          number of frames (60)
  --size WxH          frame size (1280x720)
  --fps F             frame rate (30)
  --path P            orbit | slide | rotate | still | handheld (orbit);
                      handheld: an orbit with a hand's shake and speed changes
  --degrees D         orbit: degrees around the object (90); rotate: pan (30)
  --distance L        slide: world units to the right (1)
  --blank LIST        frames drawn flat grey, e.g. 10,20-25
  --occlude LIST      frames with the middle of the view hidden
  --noise SIGMA       grey-level noise (0)
  --texture T         cells | noise: soft-edged cells, or a natural texture
                      that never repeats (cells; noise for the object)
  --exposure E        share of the frame interval the shutter is open: motion
                      blur as long as the image moves meanwhile (0, sharp)
  --scene S           room | object: a box in a room, or a building on open
                      ground with its true surface in surface.ply (room)
  --seed N            texture and noise seed (1)
  --no-attitude       frames carry no motion data
  --no-truth          leave out the ground truth
  --help              show this text
  --version           show the version
)";

} // namespace

int main(int argc, char** argv)
{
    // Drops the program name, so arguments[0] is the first real option.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // --version and --help are only recognised as the first argument. Anywhere else they reach
    // parseCommandLine like any other word.
    if (!arguments.empty() && arguments[0] == "--version") {
        std::printf("tamblin-synth %s\n", TAMBLIN_PACKAGE_VERSION);
        return 0;
    }
    // With no arguments the usage counts as misuse (stderr, exit 2). An explicit --help is a
    // normal answer (stdout, exit 0).
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        std::fputs(kUsage, arguments.empty() ? stderr : stdout);
        return arguments.empty() ? 2 : 0;
    }
    tamblin::synth::SequenceOptions options;
    std::string folder;
    std::string error;
    // Exit codes: 2 for a bad command line, 1 when rendering or writing fails, 0 on success.
    if (!tamblin::synth::parseCommandLine(arguments, options, folder, &error)) {
        std::fprintf(stderr, "tamblin-synth: %s\n\n%s", error.c_str(), kUsage);
        return 2;
    }
    // The generator is built from the parsed options only; writeSequence renders every frame from
    // it into folder.
    const tamblin::synth::SequenceGenerator generator(options);
    if (!tamblin::synth::writeSequence(generator, folder, &error)) {
        std::fprintf(stderr, "tamblin-synth: %s\n", error.c_str());
        return 1;
    }
    // Reports the frame count and size from the options.
    std::printf("%d frames of %dx%d written to %s\n", options.frames, options.width, options.height, folder.c_str());
    return 0;
}
