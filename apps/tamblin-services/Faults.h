#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tamblin::services {

// Switches tests flip to make the services misbehave.
struct Faults {
    // Every photo-scene answer is delayed this long.
    std::atomic<int> slowMilliseconds{0};
    // Every photo-scene request answers this HTTP status with an empty body (0: off).
    std::atomic<int> httpErrorStatus{0};
    // Photo-scene answers are replaced by text without any tagged value.
    std::atomic<bool> malformedAnswers{false};
    // Photo-scene answers are this many bytes of filler, streamed without a
    // length (0: off).
    std::atomic<std::int64_t> oversizedAnswerBytes{0};
    // Object downloads send their first bytes and then nothing more.
    std::atomic<bool> stallDownloads{false};
    // Object-store PUTs: this many more are stored, then every further one
    // loses its connection before an answer and is not stored (-1: off).
    std::atomic<int> dropPutsAfter{-1};

    // One photo-scene command (its whole path: "photoscene" is the creation,
    // "file" the shot registration) answers the HTTP status: after `after` more requests to it
    // have passed, for `times` requests (-1: until cleared).
    void failCommand(const std::string& command, int status, int after = 0, int times = -1)
    {
        std::lock_guard lock(m_mutex);
        m_commandFaults.push_back({command, status, after, times});
    }
    void clearCommandFaults()
    {
        std::lock_guard lock(m_mutex);
        m_commandFaults.clear();
    }
    // The status this request must answer, or 0 to serve it.
    int commandFault(const std::string& command)
    {
        std::lock_guard lock(m_mutex);
        for (CommandFault& fault : m_commandFaults) {
            if (fault.command != command) {
                continue;
            }
            if (fault.after > 0) {
                --fault.after;
                return 0;
            }
            if (fault.times == 0) {
                return 0;
            }
            if (fault.times > 0) {
                --fault.times;
            }
            return fault.status;
        }
        return 0;
    }
    // Whether this PUT is to be dropped (counts the ones let through).
    bool dropThisPut()
    {
        int left = dropPutsAfter.load();
        while (left > 0 && !dropPutsAfter.compare_exchange_weak(left, left - 1)) { }
        return left == 0;
    }

private:
    struct CommandFault {
        std::string command;
        int status;
        int after;
        int times;
    };
    std::mutex m_mutex;
    std::vector<CommandFault> m_commandFaults;
};

} // namespace tamblin::services
