/*
 * Runs a one-node Slurm cluster for tests. `start` writes a slurm.conf with two loopback ports
 * into the scratch folder and exports SLURM_CONF. It then launches both daemons in the foreground
 * with their output sent to log files, and polls `sinfo` until the node is idle. `stop` cancels
 * the user's jobs, waits for the queue to empty, ends the node daemon and then the controller, and
 * unsets SLURM_CONF. The destructor calls `stop`, which `end` makes safe to repeat. The job
 * queries run `scontrol` and rely on SLURM_CONF, so they only work between `start` and `stop`.
 */
#include "OneNodeSlurm.h"

#include "Reconstructor.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tamblin::test {

namespace {

// A loopback port free now (the daemons bind it a moment later).
int freePort()
{
    // Binding port 0 of the zeroed address lets the kernel pick a port, which `getsockname` then
    // reports. Any failure returns -1.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(socket);
    return port;
}

// `args` is taken by value so the `data()` pointers stay valid through the spawn. stdout is opened
// on `log` and stderr is duplicated onto it. A failed spawn returns -1, which `end` ignores.
pid_t spawn(std::vector<std::string> args, const std::string& log)
{
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Sends SIGTERM and polls up to 100 × 50 ms, 5 s in all, then uses SIGKILL and a blocking wait.
// Resetting `pid` to -1 makes a second call do nothing.
void end(pid_t& pid)
{
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int wait = 0; wait < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

// Runs the command through the shell and returns all of its stdout, or "" if `popen` fails.
std::string output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
            text += buffer.data();
        }
        ::pclose(pipe);
    }
    return text;
}

// Passing size - 1 keeps the last byte zero, so the name stays terminated even when truncated.
// "a.b.c" becomes "a".
std::string shortHostName()
{
    std::array<char, 256> name{};
    ::gethostname(name.data(), name.size() - 1);
    const std::string host = name.data();
    return host.substr(0, host.find('.'));
}

} // namespace

// The leading space makes "key=" match only at a field start, so key "Id" does not match inside
// "JobId=7". The value ends at a space, a newline or the end of the record. For example, "JobId=7
// JobName=a" with key JobName gives "a".
std::string slurmField(const std::string& record, const std::string& key)
{
    const std::string marker = " " + key + "=";
    const std::string padded = " " + record;
    const std::size_t at = padded.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + marker.size();
    return padded.substr(start, padded.find_first_of(" \n", start) - start);
}

std::string OneNodeSlurm::missingPrograms()
{
    std::string missing;
    for (const char* program : {"slurmctld", "slurmd", "sbatch", "scontrol", "scancel"}) {
        if (services::findProgram(program).empty()) {
            // Names are joined with single spaces, and an empty result means everything is
            // installed.
            missing += std::string(missing.empty() ? "" : " ") + program;
        }
    }
    return missing;
}

OneNodeSlurm::~OneNodeSlurm() { stop(); }

bool OneNodeSlurm::start(std::string* error)
{
    const std::string folder = m_folder.path();
    const passwd* user = ::getpwuid(::getuid());
    // Both daemons are configured to run as the current user, with "root" used when there is no
    // passwd entry.
    const std::string userName = user != nullptr ? user->pw_name : "root";
    // `sysconf` returns -1 on failure, which `max` raises to 1.
    const int cpus = std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::filesystem::create_directories(folder + "/state");
    std::filesystem::create_directories(folder + "/spool");
    const std::string conf = folder + "/slurm.conf";
    writeFile(conf,
              "ClusterName=tamblintest\n"
              "SlurmctldHost="
                  + shortHostName() + "(127.0.0.1)\nSlurmctldPort=" + std::to_string(freePort()) + "\nSlurmdPort="
                  + std::to_string(freePort()) + "\nAuthType=auth/none\nCredType=cred/none\n" + "SlurmUser=" + userName
                  + "\nSlurmdUser=" + userName + "\nStateSaveLocation=" + folder + "/state\nSlurmdSpoolDir=" + folder
                  + "/spool\nSlurmctldPidFile=" + folder + "/slurmctld.pid\nSlurmdPidFile=" + folder
                  + "/slurmd.pid\nSlurmctldLogFile=" + folder + "/slurmctld.log\nSlurmdLogFile=" + folder
                  + "/slurmd.log\n"
                    "ProctrackType=proctrack/pgid\nTaskPlugin=task/none\nSelectType=select/cons_tres\n"
                    "SelectTypeParameters=CR_CPU\nSchedulerType=sched/builtin\nMpiDefault=none\nReturnToService=2\n"
                    "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
                    "JobCompType=jobcomp/none\n"
                    "NodeName=tamblin0 NodeHostname="
                  + shortHostName() + " NodeAddr=127.0.0.1 CPUs=" + std::to_string(cpus)
                  + " State=UNKNOWN\nPartitionName=tamblin Nodes=tamblin0 Default=YES MaxTime=INFINITE State=UP\n");
    ::setenv("SLURM_CONF", conf.c_str(), 1);
    // `-D` keeps each daemon in the foreground, so the pid `end` signals is the daemon itself. `-N
    // tamblin0` matches the NodeName in the config.
    m_controller = spawn({"slurmctld", "-D", "-i", "-f", conf}, folder + "/slurmctld.out");
    m_node = spawn({"slurmd", "-D", "-f", conf, "-N", "tamblin0"}, folder + "/slurmd.out");
    // Polls up to 150 × 100 ms, 15 s in all. Only exactly "idle\n", one node in the idle state,
    // counts as ready.
    for (int wait = 0; wait < 150; ++wait) {
        const std::string state = output("sinfo -h -o %T 2>/dev/null");
        if (state == "idle\n") {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    *error = "the one-node Slurm cluster did not start:\n" + readFile(folder + "/slurmctld.out")
        + readFile(folder + "/slurmctld.log") + readFile(folder + "/slurmd.out") + readFile(folder + "/slurmd.log");
    // The logs are read into `error` before `stop` ends the daemons; `error` must not be null.
    stop();
    return false;
}

void OneNodeSlurm::stop()
{
    // `scancel` and `squeue` need the controller, so they only run once it was spawned. The queue
    // is polled up to 50 × 100 ms for emptiness.
    if (m_controller > 0) {
        // Job steps are processes of their own, not the node daemon's children.
        output("scancel --quiet --user=$(id -un) 2>/dev/null");
        for (int wait = 0; wait < 50 && !output("squeue -h 2>/dev/null").empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    end(m_node);
    end(m_controller);
    ::unsetenv("SLURM_CONF");
}

// Scans each line of the records and keeps the name match with the largest numeric JobId. For ids
// 3 and 5 under one name, it returns the record of 5. A last line without a newline still gets
// read to the end.
std::string OneNodeSlurm::jobRecord(const std::string& name) const
{
    const std::string records = output("scontrol show job -o 2>/dev/null");
    std::string newest;
    long newestId = -1;
    std::size_t start = 0;
    while (start < records.size()) {
        const std::size_t end = records.find('\n', start);
        const std::string record = records.substr(start, end - start);
        if (slurmField(record, "JobName") == name && std::atol(slurmField(record, "JobId").c_str()) > newestId) {
            newest = record;
            newestId = std::atol(slurmField(record, "JobId").c_str());
        }
        start = end == std::string::npos ? records.size() : end + 1;
    }
    return newest;
}

std::string OneNodeSlurm::jobRecordById(const std::string& id) const
{
    // Only all-digit ids reach the shell command, so the id cannot add shell text.
    return id.find_first_not_of("0123456789") == std::string::npos ? output("scontrol show job -o " + id + " 2>/dev/null")
                                                                   : std::string();
}

// The spaces on both sides of the match keep name "a" from counting "JobName=ab". Searching again
// from at + 1 finds each occurrence once.
int OneNodeSlurm::jobCount(const std::string& name) const
{
    const std::string records = output("scontrol show job -o 2>/dev/null");
    int count = 0;
    for (std::size_t at = records.find(" JobName=" + name + " "); at != std::string::npos;
         at = records.find(" JobName=" + name + " ", at + 1)) {
        ++count;
    }
    return count;
}

} // namespace tamblin::test
