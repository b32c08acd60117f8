/*
 * Runs a command as a Slurm batch job and follows it to its end. runSlurmJob first cancels any
 * earlier job of the same name for this user, then writes a shell script that execs the command
 * and submits it with sbatch. It then polls every 200 ms: each poll reads the job's state through
 * scontrol, falling back to sacct, and hands newly completed lines of the job's output file to
 * onLine. When the job is requeued, the read offset restarts and onRequeued is called. The call
 * returns true only on COMPLETED; it fails if the job ends any other way, if stop is set, or if
 * Slurm stays silent for two minutes.
 */
#include "SlurmJob.h"

#include "ChildProcess.h"
#include "platform/Failure.h"
#include "platform/Log.h"

#include <cmath>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace tamblin::services {

namespace {

// Runs a Slurm command and collects its output; false with the reason.
bool slurm(const std::vector<std::string>& argv, std::string* output, std::string* error)
{
    std::string lines;
    // Each command gets 30 seconds, and its output lines are joined with newlines.
    const ChildOutcome outcome = runChild(argv, "", std::chrono::steady_clock::now() + std::chrono::seconds(30),
                                          [&lines](const std::string& line) { lines += line + "\n"; });
    // The output is handed back even when the command fails.
    if (output != nullptr) {
        *output = lines;
    }
    if (!outcome.succeeded()) {
        return platform::fail(error, argv[0] + " " + outcome.describe() + (lines.empty() ? "" : ": " + lines));
    }
    return true;
}

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        // Each single quote becomes '\'': close the quote, add an escaped quote, reopen. For
        // example, it's becomes 'it'\''s'; every other character is literal inside single quotes.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The value of "Key=value" in scontrol's one-line record, or "".
std::string recordValue(const std::string& record, const std::string& key)
{
    const std::string marker = key + "=";
    std::size_t at = record.find(marker);
    // A match must start the record or follow a space, so a lookup of State does not stop inside
    // "JobState=".
    while (at != std::string::npos && at != 0 && record[at - 1] != ' ') {
        at = record.find(marker, at + 1);
    }
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + marker.size();
    // The value runs to the next space or newline, or to the end of the record.
    return record.substr(start, record.find_first_of(" \n", start) - start);
}

struct JobState {
    std::string state; // e.g. RUNNING, COMPLETED
    std::string exitCode; // "code:signal"
    int restarts = 0;
};

// The job's state from the controller (which keeps ended jobs for a few
// minutes), else from the accounting records.
bool readJobState(const std::string& jobId, JobState& job, std::string* error)
{
    std::string record;
    // scontrol's error is discarded, since its failure only leads on to sacct, whose error is the
    // one reported.
    if (slurm({"scontrol", "show", "job", "-o", jobId}, &record, nullptr) && !recordValue(record, "JobState").empty()) {
        job.state = recordValue(record, "JobState");
        job.exitCode = recordValue(record, "ExitCode");
        // atoi gives 0 when Restarts is absent.
        job.restarts = std::atoi(recordValue(record, "Restarts").c_str());
        return true;
    }
    std::string accounted;
    if (!slurm({"sacct", "-n", "-X", "-P", "-j", jobId, "-o", "State,ExitCode"}, &accounted, error)) {
        return false;
    }
    std::istringstream lines(accounted);
    std::string line;
    // -n drops the header, -X keeps only the allocation's line, and -P separates fields with '|'.
    // With no such line, the job is unknown.
    if (!std::getline(lines, line) || line.find('|') == std::string::npos) {
        return platform::fail(error, "Slurm knows no job " + jobId);
    }
    // The state can carry a suffix such as "CANCELLED by <uid>", so it is cut at the first space
    // or '|'.
    job.state = line.substr(0, line.find_first_of(" |"));
    job.exitCode = line.substr(line.find('|') + 1);
    return true;
}

std::string userName()
{
    const passwd* user = ::getpwuid(::getuid());
    // Falls back to the numeric uid when the user has no passwd entry.
    return user != nullptr ? user->pw_name : std::to_string(::getuid());
}

// Hands the output file's lines after `offset` on; a partial last line waits.
void readNewLines(const std::string& file, std::streamoff& offset, const std::function<void(const std::string&)>& onLine)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return;
    }
    in.seekg(offset);
    std::string line;
    while (std::getline(in, line)) {
        // getline sets eof only when it reached the end before a newline. That fragment is left
        // unconsumed, and offset stays at its start.
        if (in.eof()) {
            break; // no newline yet: read again next time
        }
        offset = in.tellg();
        if (!line.empty()) {
            onLine(line);
        }
    }
}

} // namespace

bool slurmStateWaits(const std::string& state)
{
    // States in which the job is not running at the moment but may still run.
    for (const char* waits : {"PENDING", "REQUEUED", "REQUEUE_FED", "REQUEUE_HOLD", "NODE_FAIL", "PREEMPTED"}) {
        if (state == waits) {
            return true;
        }
    }
    return false;
}

bool slurmStateGoesOn(const std::string& state)
{
    for (const char* goesOn : {"CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "RESIZING", "SIGNALING", "STAGE_OUT"}) {
        if (state == goesOn) {
            return true;
        }
    }
    // Waiting states also count as going on, so only ended states fail the job.
    return slurmStateWaits(state);
}

bool runSlurmJob(const SlurmJobRequest& request, const std::function<void(const std::string&)>& onLine,
                 const std::function<void()>& onRequeued, const std::atomic<bool>& stop, std::string* error)
{
    // A job of an earlier run that is still queued or running would write
    // into the same folder.
    slurm({"scancel", "--quiet", "--name=" + request.name, "--user=" + userName()}, nullptr, nullptr);
    const std::string script = request.folder + "/job.sh";
    const std::string output = request.folder + "/worker.out";
    {
        std::ofstream out(script, std::ios::trunc);
        // exec replaces the shell, so the job's process is the command itself.
        out << "#!/bin/sh\nexec";
        for (const std::string& argument : request.command) {
            out << " " << shellQuoted(argument);
        }
        out << "\n";
        if (!out.flush()) {
            return platform::fail(error, "cannot write " + script);
        }
    }
    // Slurm's --time takes whole minutes. The limit's count is divided by 60, rounded up, and
    // raised to at least 1: a count of 90 gives 2, and a count of 10 gives 1.
    const long minutes = std::max<long>(1, static_cast<long>(std::ceil(request.timeLimit.count() / 60.0)));
    std::string submitted;
    // --requeue lets Slurm put the job back in the queue. --open-mode=truncate starts the output
    // files afresh on each start, which is why the read offset restarts on a requeue.
    if (!slurm({"sbatch", "--parsable", "--requeue", "--job-name=" + request.name, "--chdir=" + request.folder,
                "--output=" + output, "--error=" + request.folder + "/worker.log", "--open-mode=truncate",
                "--time=" + std::to_string(minutes), "--cpus-per-task=" + std::to_string(request.cpus), script},
               &submitted, error)) {
        return false;
    }
    // --parsable prints the job id, followed by ";cluster" on federated clusters, so the id is cut
    // at ';' or the newline.
    const std::string jobId = submitted.substr(0, submitted.find_first_of(";\n"));
    platform::log::info("Slurm job " + jobId + " (" + request.name + ") submitted");

    std::streamoff offset = 0;
    int restarts = 0;
    bool ran = false;
    auto silentSince = std::chrono::steady_clock::now();
    for (;;) {
        // stop is checked before each poll, and a stopped run cancels its job.
        if (stop.load()) {
            slurm({"scancel", "--quiet", jobId}, nullptr, nullptr);
            return platform::fail(error, "stopped");
        }
        JobState job;
        std::string why;
        // Failed polls keep silentSince from the last answer. Only two minutes without any answer
        // cancel the job.
        if (!readJobState(jobId, job, &why)) {
            // The controller may be restarting; a cluster silent for long is lost.
            if (std::chrono::steady_clock::now() - silentSince > std::chrono::minutes(2)) {
                slurm({"scancel", "--quiet", jobId}, nullptr, nullptr);
                return platform::fail(error, "Slurm does not answer about job " + jobId + ": " + why);
            }
        } else {
            silentSince = std::chrono::steady_clock::now();
            // Back in the queue after it ran (Slurm counts the restart only
            // when the job starts again), or started again meanwhile: the
            // next run's output begins anew.
            const bool waiting = slurmStateWaits(job.state);
            // For example, a job that was seen RUNNING and now reads PENDING was requeued. So was
            // one whose Restarts count rose from 0 to 1 between two polls.
            if ((waiting && ran) || job.restarts > restarts) {
                platform::log::info("Slurm job " + jobId + " queued again (" + job.state + ")");
                onRequeued();
                offset = 0;
                ran = false;
                restarts = job.restarts;
            }
            // Output is read on every poll after the job starts, including the poll that sees
            // COMPLETED, so the last lines are handed on before returning.
            if (!waiting) {
                ran = true;
                readNewLines(output, offset, onLine);
            }
            if (job.state == "COMPLETED") {
                return true;
            }
            // Ended states other than COMPLETED, such as FAILED or TIMEOUT, fail with the job's
            // state and its "code:signal" exit code.
            if (!slurmStateGoesOn(job.state)) {
                return platform::fail(error, "Slurm job " + jobId + " ended " + job.state + " (exit " + job.exitCode + ")");
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

} // namespace tamblin::services
