#pragma once

#include "support/TempDir.h"

#include <string>
#include <sys/types.h>

namespace tamblin::test {

// A Slurm cluster of one node on this machine, for tests: slurmctld and
// slurmd on free loopback ports with a generated slurm.conf in a scratch
// folder (auth/none: nothing leaves the machine, no munge key is needed).
// SLURM_CONF points the Slurm commands of this process and its children at
// it while it runs.
class OneNodeSlurm {
public:
    OneNodeSlurm() = default;
    ~OneNodeSlurm();
    OneNodeSlurm(const OneNodeSlurm&) = delete;
    OneNodeSlurm& operator=(const OneNodeSlurm&) = delete;

    // The Slurm programs a cluster needs that are not installed, or "".
    static std::string missingPrograms();

    // Starts both daemons and waits until the node takes jobs; false with
    // their logs when it does not.
    bool start(std::string* error);
    // Cancels every job, then ends both daemons.
    void stop();

    // The one-line record of `scontrol show job -o` of the newest job of
    // this name (the controller keeps ended jobs for minutes), or "".
    std::string jobRecord(const std::string& name) const;
    // The record of the job with this id, or "".
    std::string jobRecordById(const std::string& id) const;
    // How many jobs of this name the controller knows.
    int jobCount(const std::string& name) const;

private:
    TempDir m_folder;
    pid_t m_controller = -1;
    pid_t m_node = -1;
};

// "value" of "Key=value" in a Slurm one-line record.
std::string slurmField(const std::string& record, const std::string& key);

} // namespace tamblin::test
