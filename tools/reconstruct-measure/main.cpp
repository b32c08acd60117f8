// tamblin-reconstruct-measure: how close a reconstructed model comes to the
// true surface of a synthetic object sequence (tamblin-synth --scene object).
#include "CameraCentres.h"
#include "Measures.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// Printed for --help and after any command-line problem.
const char* const kUsage = R"(usage: tamblin-reconstruct-measure --model <tex.obj> --cameras <cameras.txt> --sequence <folder>

  Aligns the model to the sequence's truth by the camera centres (a
  similarity fitted to the centres of the photos both know), then prints
  accuracy and completeness at each threshold and the texture's colour error.

  --model FILE        the reconstructed OBJ (with its MTL and texture)
  --cameras FILE      the reconstruction's camera centres, "name x y z" a line
                      (result/cameras.txt of tamblin-reconstruct)
  --sequence FOLDER   the synthetic sequence: sequence.json and surface.ply
  --thresholds LIST   distances in the scene's units (0.005,0.01,0.02,0.05)
)";

int usage(const char* problem)
{
    std::fprintf(stderr, "tamblin-reconstruct-measure: %s\n\n%s", problem, kUsage);
    // Exit code 2 marks a command-line problem; failed returns 1 for input that cannot be read or
    // aligned.
    return 2;
}

int failed(const std::string& error)
{
    std::fprintf(stderr, "tamblin-reconstruct-measure: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // QImage reads the JPEG texture; no window is opened.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::string model;
    std::string cameras;
    std::string sequence;
    std::vector<double> thresholds = tamblin::measure::defaultThresholds();
    // Options come in pairs, but --help or -h is checked before a value is required, so it works
    // even as the last argument.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            return usage(("missing value after " + argument).c_str());
        }
        const std::string value = argv[++i];
        if (argument == "--model") {
            model = value;
        } else if (argument == "--cameras") {
            cameras = value;
        } else if (argument == "--sequence") {
            sequence = value;
        } else if (argument == "--thresholds") {
            // A given list replaces the defaults entirely. An empty value leaves no thresholds,
            // which measure accepts with a zero box margin.
            thresholds.clear();
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ',')) {
                char* end = nullptr;
                const double threshold = std::strtod(item.c_str(), &end);
                // Each item must parse whole as a positive number: in 0.01,2cm the item 2cm fails,
                // and so does the empty item in 0.01,,0.02.
                if (end == item.c_str() || *end != '\0' || threshold <= 0) {
                    return usage(("bad threshold " + item).c_str());
                }
                thresholds.push_back(threshold);
            }
        } else {
            return usage(("unknown option " + argument).c_str());
        }
    }
    if (model.empty() || cameras.empty() || sequence.empty()) {
        return usage("--model, --cameras and --sequence are needed");
    }
    std::string error;
    tamblin::measure::CentrePairs pairs;
    tamblin::measure::SurfaceSamples truth;
    tamblin::measure::TexturedModel mesh;
    // Reading stops at the first failure, so error holds that failure's message.
    if (!tamblin::measure::readCentrePairs(cameras, sequence + "/sequence.json", pairs, &error)
        || !tamblin::measure::readSurfacePly(sequence + "/surface.ply", truth, &error)
        || !tamblin::measure::readTexturedModel(model, mesh, &error)) {
        return failed(error);
    }
    const auto alignment = tamblin::measure::alignCentres(pairs.model, pairs.truth, &error);
    if (!alignment) {
        return failed(error);
    }
    // The mesh is moved into the truth's frame before measuring, as measure expects.
    mesh.transform(alignment->similarity);
    std::printf("%zu camera centres aligned, %.4f apart after it (root mean square)\n", pairs.model.size(), alignment->rms);
    // The thresholds become the table's rows, in the order they were given.
    std::fputs(tamblin::measure::describe(tamblin::measure::measure(mesh, truth, thresholds)).c_str(), stdout);
    return 0;
}
