/*
 * Runs the services program as a child process, sends its standard output to process.log in the
 * state folder, and polls that file until the program prints its ready line, then reads the API
 * and object store ports from it. The API and store ports are requested as 0, so the real ones are
 * only known from the log. start kills any earlier child first, stop tries SIGTERM before SIGKILL,
 * and the destructor kills. m_pid is -1 once a child has been reaped.
 */
#include "ServicesProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tamblin::test {

namespace {

// The port of the line "tamblin-services: <what> http://host:port" of the
// output, or -1.
int portAfter(const std::string& line, const std::string& what)
{
    const std::string marker = what + " http://";
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) {
        return -1;
    }
    const std::size_t colon = line.find(':', at + marker.size());
    return colon == std::string::npos ? -1 : std::atoi(line.c_str() + colon + 1);
}

} // namespace

ServicesProcess::ServicesProcess(std::string program, std::string stateFolder)
    : m_program(std::move(program)), m_stateFolder(std::move(stateFolder))
{
}

ServicesProcess::~ServicesProcess() { kill(); }

std::string ServicesProcess::apiBaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_apiPort) + "/API/2.0/"; }

std::string ServicesProcess::storeHost() const { return "127.0.0.1:" + std::to_string(m_storePort); }

bool ServicesProcess::start(const std::vector<std::string>& options, std::string* error)
{
    // A child from an earlier start is killed and reaped before the new one is spawned.
    kill();
    std::vector<std::string> args
        = {m_program, "--state",        m_stateFolder, "--api-port",       "0",  "--store-port",       "0", "--gallery-port",
           "-1",      "--api-tls-port", "-1",          "--store-tls-port", "-1", "--gallery-tls-port", "-1"};
    // Extra options come after the fixed ones.
    args.insert(args.end(), options.begin(), options.end());
    // argv points into args, so args must not change or go away until posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // Output goes to a file: a pipe nobody reads once the child is ready
    // would stop (or end) it at its next line.
    const std::string log = m_stateFolder + "/process.log";
    // The folder must exist before the child's stdout is opened in it.
    std::filesystem::create_directories(m_stateFolder);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC drops an earlier run's ready line in the same state folder, which would otherwise be
    // taken as this run's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawn does not search PATH, so m_program must be a path. The child gets this process's
    // environment.
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_pid = -1;
        *error = "cannot run " + m_program;
        return false;
    }
    std::string seen;
    bool ready = false;
    // 600 polls of 50 ms give the child about 30 s.
    for (int wait = 0; wait < 600 && !ready; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A child that has already exited is reaped here. seen keeps the last log read, which goes
        // into the error.
        if (int status = 0; waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::ifstream in(log);
        seen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ready = seen.find("tamblin-services: ready") != std::string::npos;
    }
    // The ports are read even when the ready line never came, giving -1 where a line is missing.
    m_apiPort = portAfter(seen, "photo-scene API");
    m_storePort = portAfter(seen, "object store");
    if (!ready || m_apiPort <= 0 || m_storePort <= 0) {
        *error = "tamblin-services did not get ready: " + seen;
        kill();
        return false;
    }
    return true;
}

void ServicesProcess::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // 200 polls of 50 ms is the 10 s grace before SIGKILL.
        for (int wait = 0; wait < 200; ++wait) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Reached on timeout, or with no child, when it does nothing.
    kill();
}

void ServicesProcess::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        // A blocking wait reaps the child, so no zombie is left and the pid is not reused while
        // still held.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

} // namespace tamblin::test
