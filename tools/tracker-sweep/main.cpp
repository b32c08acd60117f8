// tamblin-tracker-sweep: the tracker on hand-held synthetic captures at
// 0.5, 1, 2 and 3 degrees of orbit per frame, against the ground truth's
// key frames and OpenCV's tracker on the same frames. Prints a Markdown
// table; with --plot PATH also draws it as a PNG.
#include "SpeedSweep.h"
#include "SweepPlot.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Takes the values by copy so sorting leaves the caller's vector alone, and returns the element at
// rank floor(q * (n - 1)) with no interpolation: with 21 values, q = 0.05 picks index 1 and q =
// 0.5 index 10. Empty input gives 0.
double quantile(std::vector<float> values, double q)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// Fraction of values at or above minimum; empty input gives 0 instead of dividing by zero.
double shareAtLeast(const std::vector<float>& values, float minimum)
{
    const auto n = std::count_if(values.begin(), values.end(), [minimum](float v) { return v >= minimum; });
    return values.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(values.size());
}

// The measurements behind the tracker's minimum relocalisation similarity.
void printSimilarities()
{
    using namespace tamblin;
    struct Setting {
        const char* name;
        synth::SequenceOptions options;
        int gap;
    };
    // The cell-texture setting reuses the 2 degrees per frame, 16-frame hand-held sequence with
    // only its texture swapped.
    synth::SequenceOptions cells = bench::handHeldSequence(2.0, 16);
    cells.texture = synth::TextureKind::Cells;
    const Setting settings[] = {
        {"noise texture, 1 deg/frame, 1 frame apart", bench::handHeldSequence(1.0, 16), 1},
        {"noise texture, 2 deg/frame, 2 frames apart", bench::handHeldSequence(2.0, 16), 2},
        {"cell texture, 2 deg/frame, 2 frames apart", cells, 2},
    };
    for (const Setting& s : settings) {
        const bench::SimilarityMeasurement m = bench::measureRelocalisationSimilarity(s.options, s.gap);
        std::printf("%s: same point %zu (5%% %.3f, median %.3f), other point %zu (median %.3f, 95%% %.3f, 99%% %.3f)\n", s.name,
                    m.same.size(), quantile(m.same, 0.05), quantile(m.same, 0.5), m.other.size(), quantile(m.other, 0.5),
                    quantile(m.other, 0.95), quantile(m.other, 0.99));
        // For each candidate threshold, the share of same-point pairs it keeps against the share
        // of other-point pairs it lets through.
        for (float minimum : {0.8f, 0.85f, 0.9f, 0.95f}) {
            std::printf("  at least %.2f: same %.1f%%, other %.1f%%\n", minimum, 100.0 * shareAtLeast(m.same, minimum),
                        100.0 * shareAtLeast(m.other, minimum));
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace tamblin::bench;
    std::string plot;
    // Arguments are read in order: --similarity runs at once and the rest is not looked at, and
    // --plot must be followed by a path, so a trailing --plot falls to the usage message with exit
    // code 2.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--similarity") {
            printSimilarities();
            return 0;
        }
        if (argument == "--plot" && i + 1 < argc) {
            plot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: tamblin-tracker-sweep [--plot PATH | --similarity]\n");
            // Help requests exit 0; any other unrecognised argument exits 2.
            return argument == "--help" || argument == "-h" ? 0 : 2;
        }
    }
    std::vector<SweepResult> results;
    std::printf("| degrees per frame | frames | key frames | ground truth | lost frames | tracks surviving a frame | OpenCV |\n"
                "|---|---|---|---|---|---|---|\n");
    for (double speed : kSweepSpeeds) {
        const SweepResult r = runSweep(handHeldSequence(speed, sweepFrames(speed)), speed);
        std::printf("| %.1f | %d | %d | %d | %d | %.0f%% | %.0f%% |\n", speed, r.frames, r.keyFrames, r.truthKeyFrames,
                    r.lostFrames, 100.0 * r.oursSurvival(), 100.0 * r.openCvSurvival());
        // Flushing after each row shows it as soon as its speed has run, before the later speeds
        // finish.
        std::fflush(stdout);
        results.push_back(r);
    }
    std::string error;
    // The plot is drawn only after every speed has run; a write failure exits 1 even though the
    // table has already been printed.
    if (!plot.empty() && !writeSweepPlot(results, plot, &error)) {
        std::fprintf(stderr, "tamblin-tracker-sweep: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
