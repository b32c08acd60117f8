#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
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

// Where the worker runs: a child process of the service, or a batch job of a
// Slurm cluster.
enum class Scheduler { Local, Slurm };

std::optional<Scheduler> parseScheduler(const std::string& text);

struct ReconstructSettings {
    ReconstructMethod method = ReconstructMethod::Cube;
    std::string workerProgram; // tamblin-reconstruct
    std::string colmapProgram = "colmap";
    std::chrono::seconds timeLimit{600};
    int threads = 2;
    std::size_t maxFaces = 500000; // the viewer refuses larger meshes
    int workers = 1; // scenes processed at once
    Scheduler scheduler = Scheduler::Local;
    // Where every node of the cluster reads the photos and writes results
    // (Slurm only): each scene's work folder is made below it.
    std::string sharedFolder;
};

// Reconstructions the machine can hold at once: a core per worker thread
// and 2 GiB of memory each, one at least.
int defaultWorkers(int threadsEach);

// The full path of a program found on PATH (or given with a slash and
// executable), or "".
std::string findProgram(const std::string& name);

// Runs reconstructions, up to `workers` at once, each in a worker process
// (or a Slurm job) followed by a thread of its own; the worker is ended when
// it runs past the time limit or its scene is cancelled, and its work folder
// is removed afterwards. Scenes submitted beyond that wait in order: the
// caller decides which scene goes when.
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

    // Starts a scene; the photos are named "<index>.jpg" for the worker, in order from 1.
    void submit(const std::string& sceneId, const std::vector<Shot>& shots);
    void cancel(const std::string& sceneId);
    // Percent done of a submitted scene (0 until its worker reports, and
    // while a cluster holds its job back).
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
    // The worker's command line for a job in this work folder.
    std::vector<std::string> workerCommand(const Job& job, const std::string& work) const;
    void readResult(const std::string& work, Result& result, std::string& reason) const;
    void setProgress(const std::string& sceneId, int percent);

    ReconstructSettings m_settings;
    std::string m_workRoot;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::map<std::string, int> m_progress;
    std::vector<Result> m_finished;
    // Running scenes and whether each must stop.
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> m_running;
    bool m_ending = false;
    std::vector<std::thread> m_threads;
};

} // namespace tamblin::services
