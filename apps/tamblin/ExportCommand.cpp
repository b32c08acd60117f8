/*
 * Runs the export command. It parses the arguments into an ExportArguments, locates the project or
 * sample, and calls the engine's export. A TerminalProgress line is shown only when status is a
 * terminal. The command returns 2 for bad arguments, 1 for an unknown project or a failed export,
 * and 0 after printing the summary.
 */
#include "ExportCommand.h"

#include "ProjectLocation.h"

#include "Engine/export/SceneExport.h"
#include "platform/Failure.h"

#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace tamblin::app {
namespace {

// Returned as the error when the project or --out is missing.
constexpr const char* kUsage = "usage: export PROJECT_OR_SAMPLE --out FILE.glb|FILE.zip [--format glb|obj]";

struct ExportArguments {
    std::string project;
    std::string out;
    std::optional<engine::ExportFormat> format;
};

// The first argument that is not an option becomes the project, and a second one is an error. A
// repeated --out or --format keeps the last value. An explicit --format wins over the file's
// extension.
bool parseExportArguments(const std::vector<std::string>& arguments, ExportArguments& parsed, std::string* error)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Checked before arguments[++i], so an option given last fails instead of reading past the
        // end.
        if ((argument == "--out" || argument == "--format") && i + 1 >= arguments.size()) {
            return platform::fail(error, argument + " needs a value");
        }
        if (argument == "--out") {
            parsed.out = arguments[++i];
        } else if (argument == "--format") {
            parsed.format = engine::ExportFormatNamed(arguments[++i]);
            if (!parsed.format) {
                return platform::fail(error, "--format takes glb or obj, not " + arguments[i]);
            }
        } else if (parsed.project.empty()) {
            parsed.project = argument;
        } else {
            return platform::fail(error, "unexpected argument " + argument);
        }
    }
    if (parsed.project.empty() || parsed.out.empty()) {
        return platform::fail(error, kUsage);
    }
    if (!parsed.format)
        parsed.format = engine::ExportFormatOfPath(parsed.out);
    if (!parsed.format) {
        return platform::fail(error,
                              "cannot tell the format from " + parsed.out + ": name it .glb or .zip, or add --format glb|obj");
    }
    return true;
}

// One line on the terminal, rewritten as the percentage moves.
class TerminalProgress {
public:
    explicit TerminalProgress(std::ostream& status) : m_status(status) { }
    // Ends the progress line with a newline only if one was printed, so the following output
    // starts on a fresh line.
    ~TerminalProgress()
    {
        if (m_shown)
            m_status << "\n" << std::flush;
    }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // Percent uses integer division: 3 of 8 gives 37, and a total of 0 counts as 100. A call with
    // the same step and percent writes nothing. The carriage return rewrites the line, and the
    // trailing spaces cover leftovers when the text gets shorter, as in "100%" followed by "5%".
    void operator()(const std::string& step, size_t done, size_t total)
    {
        const int percent = total == 0 ? 100 : int(done * 100 / total);
        if (step == m_step && percent == m_percent)
            return;
        m_step = step;
        m_percent = percent;
        m_shown = true;
        m_status << "\rexport: " << step << " " << percent << "%   " << std::flush;
    }

private:
    std::ostream& m_status;
    std::string m_step;
    // Starts at -1 so the first call always prints, because a computed percent is never negative.
    int m_percent = -1;
    bool m_shown = false;
};

} // namespace

int runExportCommand(const QStringList& arguments, std::ostream& out, std::ostream& status, bool statusIsTerminal)
{
    std::vector<std::string> rest;
    // Index 0 is the command word, so it is skipped.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        rest.push_back(arguments.at(i).toStdString());
    ExportArguments parsed;
    std::string error;
    if (!parseExportArguments(rest, parsed, &error)) {
        out << "export: " << error << "\n";
        return 2;
    }
    // The staging folder lives until the function returns, so anything locateProject places in it
    // lasts through the export.
    QTemporaryDir staging;
    engine::ExportRequest request;
    request.projectFolder = locateProject(parsed.project, staging);
    if (request.projectFolder.empty()) {
        out << "export: no project or sample named " << parsed.project << "\n";
        return 1;
    }
    request.out = parsed.out;
    request.format = *parsed.format;
    request.sceneName = parsed.project;

    std::optional<engine::ExportSummary> summary;
    {
        TerminalProgress progress(status);
        engine::ExportProgress report;
        if (statusIsTerminal)
            report = [&progress](const std::string& step, size_t done, size_t total) { progress(step, done, total); };
        summary = engine::ExportProjectScene(request, report, &error);
    }
    if (!summary) {
        out << "export: " << error << "\n";
        return 1;
    }
    for (const std::string& warning : summary->warnings)
        out << "export: warning: " << warning << "\n";
    out << "exported " << summary->triangles << " triangles, " << summary->vertices << " vertices in " << summary->chunks
        << " chunks, " << summary->textures << " textures, to " << request.out << " (" << summary->bytes << " bytes)\n";
    return 0;
}

} // namespace tamblin::app
