#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tamblin::test {

// The tamblin-services program run as a child process on free loopback
// ports (plain HTTP only), to be killed and started again on the same state
// folder.
class ServicesProcess {
public:
    ServicesProcess(std::string program, std::string stateFolder);
    ~ServicesProcess();
    ServicesProcess(const ServicesProcess&) = delete;
    ServicesProcess& operator=(const ServicesProcess&) = delete;

    // Starts the program with these options besides the state folder and
    // ports, and waits for its "ready" line; false with its output when it
    // did not get there.
    bool start(const std::vector<std::string>& options, std::string* error);
    // Ends it with SIGKILL: nothing of it runs afterwards.
    void kill();
    // Asks it to stop (SIGTERM), as an operator does, so that it ends its
    // workers; SIGKILL after 10 s.
    void stop();

    pid_t pid() const { return m_pid; }
    int apiPort() const { return m_apiPort; }
    int storePort() const { return m_storePort; }
    std::string apiBaseUrl() const; // http://127.0.0.1:<port>/API/2.0/
    std::string storeHost() const; // 127.0.0.1:<port>

private:
    std::string m_program;
    std::string m_stateFolder;
    pid_t m_pid = -1;
    int m_apiPort = -1;
    int m_storePort = -1;
};

} // namespace tamblin::test
