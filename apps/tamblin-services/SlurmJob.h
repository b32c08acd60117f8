#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tamblin::services {

// One command run as a batch job of a Slurm cluster (sbatch, scontrol,
// scancel on the PATH; the folder readable and writable from every node).
struct SlurmJobRequest {
    // One name per scene: a job of that name left by an earlier run of the
    // service (killed while following it) is cancelled before a new one goes.
    std::string name;
    std::vector<std::string> command;
    std::string folder; // the job's script and output
    std::chrono::seconds timeLimit{600}; // of the running job, rounded up to minutes
    int cpus = 1;
};

// Submits the job (re-queued by Slurm when its node fails) and follows it
// until it ends: its standard output line by line to onLine (from the start
// again, after onRequeued, when the cluster runs it again), standard error
// to "<folder>/worker.log". True when the job completed with exit code 0;
// otherwise false with why (the job's final state and exit code). When stop
// turns true the job is cancelled.
bool runSlurmJob(const SlurmJobRequest& request, const std::function<void(const std::string&)>& onLine,
                 const std::function<void()>& onRequeued, const std::atomic<bool>& stop, std::string* error);

// Whether a Slurm job state means the job waits to run (again): pending, or
// sent back to the queue after its node failed or it was preempted.
bool slurmStateWaits(const std::string& state);

// Whether a Slurm job state (as scontrol or sacct print it) means the job
// will run (again) or is running: waiting, running, or sent back to the
// queue after its node failed or it was preempted.
bool slurmStateGoesOn(const std::string& state);

} // namespace tamblin::services
