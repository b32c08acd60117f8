#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tamblin::services {

// How a child program ended.
struct ChildOutcome {
    bool started = false;
    bool timedOut = false; // ended by the deadline
    bool stopped = false; // ended because the caller asked
    int exitCode = -1; // -1 when it did not exit by itself
    int signal = 0; // the signal that ended it, if any
    std::string error; // why it could not start

    bool succeeded() const { return started && !timedOut && !stopped && exitCode == 0; }
    // One line for logs: "exit code 3", "killed by signal 11", "timed out".
    std::string describe() const;
};

enum class ProcessGroup {
    Own, // the child leads a new group; ending it ends everything it started
    Shared, // the child stays in the caller's group, so whoever ends the caller ends it too
};

// Runs a program (argv[0] found on PATH when it holds no slash), hands its
// standard output line by line to onLine and appends its standard error to
// errorFile. When the deadline passes or stop turns true the child is
// killed: with its own group, the whole group, so helpers the child started
// cannot outlive it (stragglers left behind after a normal exit go too).
ChildOutcome runChild(const std::vector<std::string>& argv, const std::string& errorFile,
                      std::chrono::steady_clock::time_point deadline, const std::function<void(const std::string&)>& onLine,
                      const std::atomic<bool>* stop = nullptr, ProcessGroup group = ProcessGroup::Own);

} // namespace tamblin::services
