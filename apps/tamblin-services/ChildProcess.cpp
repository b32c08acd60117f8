/*
 * Runs a program with posix_spawnp, with standard input read from /dev/null, standard output sent
 * into a close-on-exec pipe and standard error appended to a file, then polls that pipe in slices
 * of at most 200 ms so the deadline and the stop flag are noticed quickly. Output is cut at each
 * carriage return or newline into non-empty lines for onLine. A trailing partial line is passed on
 * only after a normal end. On timeout or stop the child, or its whole group, gets SIGKILL before
 * it is reaped, and ChildOutcome records which of these ended the run.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tamblin::services {

// The checks run in a fixed order because the fields overlap: a run ended by the deadline or by
// stop never has its status recorded, so it keeps exitCode -1 and signal 0 and must be reported
// before those are read.
std::string ChildOutcome::describe() const
{
    if (!started) {
        return "could not start: " + error;
    }
    if (timedOut) {
        return "timed out";
    }
    if (stopped) {
        return "stopped";
    }
    if (signal != 0) {
        return "killed by signal " + std::to_string(signal);
    }
    return "exit code " + std::to_string(exitCode);
}

namespace {

// A negative pid addresses the process group with that id. With POSIX_SPAWN_SETPGROUP and a pgroup
// of 0, that id is the child's own pid.
void endGroup(pid_t group)
{
    // The group outlives its leader while any member lives; ESRCH just means
    // nobody is left.
    ::kill(-group, SIGKILL);
}

// A status that is neither an exit nor a signal leaves the defaults, exitCode -1 and signal 0.
void recordStatus(int status, ChildOutcome& outcome)
{
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
}

} // namespace

ChildOutcome runChild(const std::vector<std::string>& argv, const std::string& errorFile,
                      std::chrono::steady_clock::time_point deadline, const std::function<void(const std::string&)>& onLine,
                      const std::atomic<bool>* stop, ProcessGroup group)
{
    ChildOutcome outcome;
    // An empty argv leaves started false, so describe gives "could not start: no program".
    if (argv.empty()) {
        outcome.error = "no program";
        return outcome;
    }
    int pipeEnds[2];
    // Both ends are close-on-exec, so the child keeps only the copy that dup2 places at its
    // standard output.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        outcome.error = std::strerror(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.empty() ? "/dev/null" : errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(
        &attributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | (group == ProcessGroup::Own ? POSIX_SPAWN_SETPGROUP : 0)));
    // A pgroup of 0 makes the new group's id equal the child's pid. It takes effect only when
    // POSIX_SPAWN_SETPGROUP was set just above.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none); // the services block their stop signals; children must not inherit that

    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, which is why strerror takes
    // spawned.
    const int spawned = ::posix_spawnp(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
    // The parent's write end is closed right after the spawn. Without that, read would never
    // return 0, because the parent itself would still hold a writer.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        outcome.error = argv[0] + ": " + std::strerror(spawned);
        return outcome;
    }
    outcome.started = true;

    std::string pending;
    char buffer[4096];
    for (;;) {
        if (stop != nullptr && stop->load()) {
            outcome.stopped = true;
            break;
        }
        // This is truncated to whole milliseconds, so less than 1 ms left already counts as
        // passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timedOut = true;
            break;
        }
        pollfd watched{pipeEnds[0], POLLIN, 0};
        // For example, with 5 s left poll waits 200 ms, and with 80 ms left it waits 80. In both
        // cases stop is looked at again within 200 ms.
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long>(left.count(), 200)));
        // A poll failure other than EINTR ends the loop without timedOut or stopped being set, so
        // the child is not killed and waitpid waits for it to end by itself.
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break; // every writer has closed its output
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // Progress bars end their lines with a carriage return.
        std::size_t end;
        // For example, "50%\r60%\r" gives "50%" and then "60%". A "\r\n" pair leaves an empty
        // piece, and that piece is skipped.
        while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && onLine) {
                onLine(line);
            }
        }
    }
    ::close(pipeEnds[0]);
    // The kill comes before waitpid, so the wait does not block on a child that would otherwise
    // keep running.
    if (outcome.timedOut || outcome.stopped) {
        if (group == ProcessGroup::Own) {
            endGroup(pid);
        } else {
            ::kill(pid, SIGKILL);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // After a kill the status only shows SIGKILL, so it is not recorded, and any partial line is
    // dropped.
    if (!outcome.timedOut && !outcome.stopped) {
        recordStatus(status, outcome);
        if (!pending.empty() && onLine) {
            onLine(pending);
        }
    }
    // Even after a normal exit, members of the group that are still running are killed here. ESRCH
    // just means none are left.
    if (group == ProcessGroup::Own) {
        endGroup(pid);
    }
    return outcome;
}

} // namespace tamblin::services
