#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tamblin::services {

// How processing turns a scene's photos into a mesh: a textured cube made
// on the spot, or a reconstruction with colmap in a worker process.
enum class ReconstructMethod { Cube, Colmap };

std::optional<ReconstructMethod> parseReconstructMethod(const std::string& text);
const char* reconstructMethodName(ReconstructMethod method);

struct ReconstructSettings {
    ReconstructMethod method = ReconstructMethod::Cube;
    std::string workerProgram; // tamblin-reconstruct
    std::string colmapProgram = "colmap";
    std::chrono::seconds timeLimit{600};
    int threads = 2;
    std::size_t maxFaces = 500000; // the viewer refuses larger meshes
};

// The full path of a program found on PATH (or given with a slash and
// executable), or "".
std::string findProgram(const std::string& name);

// Runs reconstructions one after another in a worker process each, on a
// thread of its own; the worker is ended when it runs past the time limit
// or its scene is cancelled, and its work folder is removed afterwards.
class Reconstructor {
public:
    struct Shot {
        std::string photoFile; // the photo in the object store's folder
        double focal35 = 0; // 0: not sent, the worker estimates it
    };
    struct Result {
        std::string sceneId;
        bool succeeded = false;
        std::string error;
        std::string obj, mtl, jpeg;
        std::map<std::string, std::string> cameraCentres; // worker's photo name -> "x y z"
    };

    Reconstructor(ReconstructSettings settings, std::string workRoot);
    ~Reconstructor();
    Reconstructor(const Reconstructor&) = delete;
    Reconstructor& operator=(const Reconstructor&) = delete;

    // Queues a scene; the photos are named "<index>.jpg" for the worker, in order from 1.
    void submit(const std::string& sceneId, const std::vector<Shot>& shots);
    void cancel(const std::string& sceneId);
    // Percent done of a queued or running scene (0 while waiting).
    int progress(const std::string& sceneId) const;
    // The scenes finished since the last call.
    std::vector<Result> takeFinished();

    // The worker's photo name of the shot at this index.
    static std::string photoName(std::size_t index);

private:
    struct Job {
        std::string sceneId;
        std::vector<Shot> shots;
    };
    void serve();
    Result run(const Job& job);

    ReconstructSettings m_settings;
    std::string m_workRoot;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::map<std::string, int> m_progress;
    std::vector<Result> m_finished;
    std::string m_running;
    std::atomic<bool> m_stopRunning{false};
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace tamblin::services
