/*
 * Runs scene reconstructions on a pool of threads that take jobs in order from a shared queue.
 * Each job gets a work folder of linked or copied photos, starts the worker program as a local
 * child or a Slurm job, and turns its output lines into progress and failure reasons. One mutex
 * guards the queue, the progress percentages, the per-scene stop flags and the finished results.
 * submit and cancel feed the queue, serve enters a job's stop flag before run reads it back, and
 * takeFinished hands results over and drops their progress.
 */
#include "Reconstructor.h"

#include "ChildProcess.h"
#include "SlurmJob.h"
#include "platform/FileContents.h"
#include "platform/Log.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace tamblin::services {

namespace fs = std::filesystem;

// Only the exact lowercase words are accepted; "Colmap" or " cube" give nullopt.
std::optional<ReconstructMethod> parseReconstructMethod(const std::string& text)
{
    if (text == "colmap") {
        return ReconstructMethod::Colmap;
    }
    if (text == "cube") {
        return ReconstructMethod::Cube;
    }
    return std::nullopt;
}

const char* reconstructMethodName(ReconstructMethod method) { return method == ReconstructMethod::Colmap ? "colmap" : "cube"; }

std::optional<Scheduler> parseScheduler(const std::string& text)
{
    if (text == "local") {
        return Scheduler::Local;
    }
    if (text == "slurm") {
        return Scheduler::Slurm;
    }
    return std::nullopt;
}

// Takes the smaller of a core limit and a memory limit, and never goes below one. For example, 8
// online cores with threadsEach 2 allow 4, and 6 GiB of memory at 2 GiB each allows 3, so the
// answer is 3. A threadsEach of 0 or less counts as 1.
int defaultWorkers(int threadsEach)
{
    constexpr long long kMemoryEach = 2LL << 30;
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    const long long memory = static_cast<long long>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGE_SIZE);
    const long long byCores = cores / std::max(1, threadsEach);
    return static_cast<int>(std::max(1LL, std::min(byCores, memory / kMemoryEach)));
}

std::string findProgram(const std::string& name)
{
    if (name.empty()) {
        return {};
    }
    // A name with a slash is taken as a path and only checked for execute permission; it is not
    // searched on PATH and not tested for being a regular file.
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    // Without PATH set, only /usr/bin and /bin are searched.
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, as in "/bin::/usr/bin", stands for the current folder, as POSIX
        // shells treat it.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        // Folders can carry execute permission too, hence the regular-file test; the first match
        // in PATH order wins.
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) {
            return candidate;
        }
    }
    return {};
}

namespace {

// A worker left running by a service that was killed (the worker and its
// colmap are a process group of their own, so they outlive it) would go on
// writing into the folder a new run is about to use: its group is ended
// first. Only a group led by the worker program is: the number may belong
// to another process by now.
void endLeftoverWorker(const std::string& work, const std::string& workerProgram)
{
    std::ifstream pidFile(work + "/worker.pid");
    pid_t group = 0;
    // A missing or unreadable file, or a number of 0 or 1, stops here, since kill with 0 or -1
    // would reach the service's own group or every process it may signal.
    if (!(pidFile >> group) || group <= 1) {
        return;
    }
    std::ifstream commandLine("/proc/" + std::to_string(group) + "/cmdline", std::ios::binary);
    std::string program;
    // /proc/<pid>/cmdline holds the arguments separated by NUL bytes, so the field read up to the
    // first NUL is the program as started; it must equal workerProgram exactly, path included.
    if (!std::getline(commandLine, program, '\0') || program != workerProgram) {
        return;
    }
    platform::log::warning("ending the worker " + std::to_string(group) + " an earlier run of the service left in " + work);
    ::kill(-group, SIGKILL);
    // Ended processes stay zombies until their new parent reaps them; a
    // moment is enough for the rest to go.
    for (int wait = 0; wait < 25 && ::kill(-group, 0) == 0; ++wait) {
        // Signal 0 only tests whether any process of the group still exists; the loop gives up
        // after 25 rounds of 20 ms, half a second in all, whether or not the group is gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

// Numbers from 1 with at least four digits: index 0 gives "0001.jpg", index 41 gives "0042.jpg",
// and index 9999 gives "10000.jpg".
std::string Reconstructor::photoName(std::size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.jpg", index + 1);
    return name;
}

Reconstructor::Reconstructor(ReconstructSettings settings, std::string workRoot)
    : m_settings(std::move(settings)), m_workRoot(std::move(workRoot))
{
    // At least one serving thread starts even when workers is 0 or negative.
    for (int i = 0; i < std::max(1, m_settings.workers); ++i) {
        m_threads.emplace_back([this] { serve(); });
    }
}

Reconstructor::~Reconstructor()
{
    {
        // Setting m_ending and every running stop flag under the lock makes idle threads return
        // and running jobs stop; jobs still queued are dropped without a result.
        std::lock_guard lock(m_mutex);
        m_ending = true;
        for (auto& [id, stop] : m_running) {
            *stop = true;
        }
    }
    m_wake.notify_all();
    // Joining waits until each thread has returned from any run in progress.
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void Reconstructor::submit(const std::string& sceneId, const std::vector<Shot>& shots)
{
    {
        std::lock_guard lock(m_mutex);
        // Nothing stops the same scene id from being queued twice; its progress entry is reset to
        // 0 either way.
        m_queue.push_back(Job{sceneId, shots});
        m_progress[sceneId] = 0;
    }
    m_wake.notify_one();
}

void Reconstructor::cancel(const std::string& sceneId)
{
    std::lock_guard lock(m_mutex);
    // A queued scene is removed before it starts and reported at once with the error "cancelled";
    // only the first queued entry with that id is removed.
    for (auto job = m_queue.begin(); job != m_queue.end(); ++job) {
        if (job->sceneId == sceneId) {
            m_queue.erase(job);
            m_progress.erase(sceneId);
            // Reported like any other end, so the caller frees its place.
            m_finished.push_back(Result{sceneId, false, "cancelled", {}, {}, {}, {}});
            return;
        }
    }
    // A running scene only gets its stop flag set, and its result arrives later through serve. An
    // unknown id changes nothing.
    if (const auto running = m_running.find(sceneId); running != m_running.end()) {
        *running->second = true;
    }
}

int Reconstructor::progress(const std::string& sceneId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_progress.find(sceneId);
    return found == m_progress.end() ? 0 : found->second;
}

void Reconstructor::setProgress(const std::string& sceneId, int percent)
{
    std::lock_guard lock(m_mutex);
    // A worker line "progress 150" shows as 99, so 100 is never reported; completion is seen
    // through takeFinished instead.
    m_progress[sceneId] = std::clamp(percent, 0, 99);
}

std::vector<Reconstructor::Result> Reconstructor::takeFinished()
{
    std::lock_guard lock(m_mutex);
    // Dropping the progress of handed-over scenes here is what makes progress fall back to 0 only
    // once the result is taken.
    for (const Result& result : m_finished) {
        m_progress.erase(result.sceneId);
    }
    return std::exchange(m_finished, {});
}

void Reconstructor::serve()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // A wake for m_ending returns even while jobs remain queued.
            m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
            if (m_ending) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // The stop flag is entered while still holding the lock that took the job, so cancel
            // always finds the scene either queued or running, and run's at() lookup finds the
            // entry.
            m_running[job.sceneId] = std::make_shared<std::atomic<bool>>(false);
        }
        // run goes without the lock, so other threads, progress and cancel carry on meanwhile.
        Result result = run(job);
        std::lock_guard lock(m_mutex);
        m_running.erase(job.sceneId);
        if (!m_ending) {
            // Until the scene takes its result, progress stays at its last
            // value rather than falling back to 0.
            m_finished.push_back(std::move(result));
        }
    }
}

std::vector<std::string> Reconstructor::workerCommand(const Job& job, const std::string& work) const
{
    // Cube mode adds only "--cube"; colmap mode adds the colmap program, the thread count and the
    // face limit.
    std::vector<std::string> argv{m_settings.workerProgram, "--work", work};
    if (m_settings.method == ReconstructMethod::Cube) {
        argv.push_back("--cube");
    } else {
        argv.insert(argv.end(),
                    {"--colmap", m_settings.colmapProgram, "--threads", std::to_string(m_settings.threads), "--max-faces",
                     std::to_string(m_settings.maxFaces)});
    }
    for (std::size_t i = 0; i < job.shots.size(); ++i) {
        char focal[32];
        std::snprintf(focal, sizeof focal, "@%g", job.shots[i].focal35);
        argv.push_back(photoName(i) + (job.shots[i].focal35 > 0 ? focal : ""));
    }
    return argv;
}

Reconstructor::Result Reconstructor::run(const Job& job)
{
    Result result;
    result.sceneId = job.sceneId;
    const bool cluster = m_settings.scheduler == Scheduler::Slurm;
    // A cluster job writes below sharedFolder/work/<sceneId>, which every node sees; a local run
    // uses workRoot/<sceneId>.
    const std::string work = (cluster ? m_settings.sharedFolder + "/work" : m_workRoot) + "/" + job.sceneId;
    if (!cluster) {
        endLeftoverWorker(work, m_settings.workerProgram);
    }
    std::error_code error;
    // Clears anything an earlier run of the same scene left before the images folder is made
    // again.
    fs::remove_all(work, error);
    fs::create_directories(work + "/images", error);
    for (std::size_t i = 0; i < job.shots.size(); ++i) {
        const std::string photo = work + "/images/" + photoName(i);
        // Links, not copies: the store keeps the photos. Other nodes of a
        // cluster see the shared folder only, so there a photo is linked
        // when the store is on the same file system and copied when not.
        if (!cluster) {
            // The target is made absolute because a relative one would resolve from the images
            // folder.
            fs::create_symlink(fs::absolute(job.shots[i].photoFile), photo, error);
        } else if (fs::create_hard_link(job.shots[i].photoFile, photo, error); error) {
            fs::copy_file(job.shots[i].photoFile, photo, error);
        }
    }
    std::shared_ptr<std::atomic<bool>> stop;
    {
        std::lock_guard lock(m_mutex);
        stop = m_running.at(job.sceneId);
    }
    platform::log::info("reconstruction of " + job.sceneId + ": " + std::to_string(job.shots.size()) + " photos");
    std::string reason;
    // "progress N" lines set the percent, lines starting "error " keep the rest as the reason (a
    // later one replaces an earlier one), and other lines are ignored.
    const auto onLine = [&](const std::string& line) {
        int percent = 0;
        if (std::sscanf(line.c_str(), "progress %d", &percent) == 1) {
            setProgress(job.sceneId, percent);
        } else if (line.rfind("error ", 0) == 0) {
            reason = line.substr(6);
        }
    };
    bool ran = false;
    std::string ending;
    if (cluster) {
        SlurmJobRequest request{"tamblin-" + job.sceneId, workerCommand(job, work), work, m_settings.timeLimit,
                                m_settings.method == ReconstructMethod::Cube ? 1 : m_settings.threads};
        // Asks for one CPU in cube mode and the thread count otherwise. The reset callback,
        // whenever runSlurmJob calls it, drops the reason and progress gathered so far.
        ran = runSlurmJob(
            request, onLine,
            [&] {
                reason.clear();
                setProgress(job.sceneId, 0);
            },
            *stop, &ending);
    } else {
        // The deadline is fixed before the child starts, and its output also goes to worker.log in
        // the work folder.
        const ChildOutcome outcome = runChild(workerCommand(job, work), work + "/worker.log",
                                              std::chrono::steady_clock::now() + m_settings.timeLimit, onLine, stop.get());
        ran = outcome.succeeded();
        ending = "worker " + outcome.describe();
    }
    if (ran) {
        // Files are read only when the worker ended well; readResult may still fail and set the
        // reason.
        readResult(work, result, reason);
    }
    if (!result.succeeded) {
        // A reason R and ending E give "R (E)"; with no reason the ending alone is used.
        result.error = reason.empty() ? ending : reason + (ending.empty() ? "" : " (" + ending + ")");
        platform::log::warning("reconstruction of " + job.sceneId + " failed: " + result.error);
    } else {
        platform::log::info("reconstruction of " + job.sceneId + " done");
    }
    // The work folder, log included, goes after success and failure alike.
    fs::remove_all(work, error);
    return result;
}

void Reconstructor::readResult(const std::string& work, Result& result, std::string& reason) const
{
    const std::string resultFolder = work + "/result/";
    auto obj = platform::readFileContents(resultFolder + "tex.obj");
    auto mtl = platform::readFileContents(resultFolder + "tex.mtl");
    auto jpeg = platform::readFileContents(resultFolder + "tex_0.jpg");
    // All three mesh files are required; any missing one leaves the result failed with this
    // reason.
    if (!obj || !mtl || !jpeg) {
        reason = "the worker left no mesh";
        return;
    }
    result.succeeded = true;
    result.obj = std::move(*obj);
    result.mtl = std::move(*mtl);
    result.jpeg = std::move(*jpeg);
    // cameras.txt is optional. A line "0001.jpg  1.5 2 3" maps "0001.jpg" to "1.5 2 3" once
    // leading spaces are cut, and a line holding only a name is skipped.
    std::istringstream cameras(platform::readFileContents(resultFolder + "cameras.txt").value_or(""));
    std::string name, centre;
    while (cameras >> name && std::getline(cameras, centre)) {
        const std::size_t start = centre.find_first_not_of(' ');
        if (start != std::string::npos) {
            result.cameraCentres[name] = centre.substr(start);
        }
    }
}

} // namespace tamblin::services
