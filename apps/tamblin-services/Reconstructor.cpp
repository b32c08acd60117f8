#include "Reconstructor.h"

#include "ChildProcess.h"
#include "platform/FileContents.h"
#include "platform/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <utility>

namespace tamblin::services {

namespace fs = std::filesystem;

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

std::string findProgram(const std::string& name)
{
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    }
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::string Reconstructor::photoName(std::size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%04zu.jpg", index + 1);
    return name;
}

Reconstructor::Reconstructor(ReconstructSettings settings, std::string workRoot)
    : m_settings(std::move(settings)), m_workRoot(std::move(workRoot)), m_thread([this] { serve(); })
{
}

Reconstructor::~Reconstructor()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        m_stopRunning = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void Reconstructor::submit(const std::string& sceneId, const std::vector<Shot>& shots)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Job{sceneId, shots});
        m_progress[sceneId] = 0;
    }
    m_wake.notify_all();
}

void Reconstructor::cancel(const std::string& sceneId)
{
    std::lock_guard lock(m_mutex);
    for (auto job = m_queue.begin(); job != m_queue.end(); ++job) {
        if (job->sceneId == sceneId) {
            m_queue.erase(job);
            m_progress.erase(sceneId);
            return;
        }
    }
    if (m_running == sceneId) {
        m_stopRunning = true;
    }
}

int Reconstructor::progress(const std::string& sceneId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_progress.find(sceneId);
    return found == m_progress.end() ? 0 : found->second;
}

std::vector<Reconstructor::Result> Reconstructor::takeFinished()
{
    std::lock_guard lock(m_mutex);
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
            m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
            if (m_ending) {
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = job.sceneId;
            m_stopRunning = false;
        }
        Result result = run(job);
        std::lock_guard lock(m_mutex);
        m_running.clear();
        if (!m_ending) {
            // Until the scene takes its result, progress stays at its last
            // value rather than falling back to 0.
            m_finished.push_back(std::move(result));
        }
    }
}

Reconstructor::Result Reconstructor::run(const Job& job)
{
    Result result;
    result.sceneId = job.sceneId;
    const std::string work = m_workRoot + "/" + job.sceneId;
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(work + "/images", error);
    std::vector<std::string> argv{m_settings.workerProgram,
                                  "--work",
                                  work,
                                  "--colmap",
                                  m_settings.colmapProgram,
                                  "--threads",
                                  std::to_string(m_settings.threads),
                                  "--max-faces",
                                  std::to_string(m_settings.maxFaces)};
    for (std::size_t i = 0; i < job.shots.size(); ++i) {
        // Links, not copies: the store keeps the photos.
        fs::create_symlink(fs::absolute(job.shots[i].photoFile), work + "/images/" + photoName(i), error);
        char focal[32];
        std::snprintf(focal, sizeof focal, "@%g", job.shots[i].focal35);
        argv.push_back(photoName(i) + (job.shots[i].focal35 > 0 ? focal : ""));
    }
    platform::log::info("reconstruction of " + job.sceneId + ": " + std::to_string(job.shots.size()) + " photos");
    std::string reason;
    const ChildOutcome outcome = runChild(
        argv, work + "/worker.log", std::chrono::steady_clock::now() + m_settings.timeLimit,
        [&](const std::string& line) {
            int percent = 0;
            if (std::sscanf(line.c_str(), "progress %d", &percent) == 1) {
                std::lock_guard lock(m_mutex);
                m_progress[job.sceneId] = std::clamp(percent, 0, 99);
            } else if (line.rfind("error ", 0) == 0) {
                reason = line.substr(6);
            }
        },
        &m_stopRunning);
    const std::string resultFolder = work + "/result/";
    if (outcome.succeeded()) {
        auto obj = platform::readFileContents(resultFolder + "tex.obj");
        auto mtl = platform::readFileContents(resultFolder + "tex.mtl");
        auto jpeg = platform::readFileContents(resultFolder + "tex_0.jpg");
        if (obj && mtl && jpeg) {
            result.succeeded = true;
            result.obj = std::move(*obj);
            result.mtl = std::move(*mtl);
            result.jpeg = std::move(*jpeg);
            std::istringstream cameras(platform::readFileContents(resultFolder + "cameras.txt").value_or(""));
            std::string name, centre;
            while (cameras >> name && std::getline(cameras, centre)) {
                const std::size_t start = centre.find_first_not_of(' ');
                if (start != std::string::npos) {
                    result.cameraCentres[name] = centre.substr(start);
                }
            }
        } else {
            reason = "the worker left no mesh";
        }
    }
    if (!result.succeeded) {
        result.error = reason.empty() ? "worker " + outcome.describe() : reason + " (worker " + outcome.describe() + ")";
        platform::log::warning("reconstruction of " + job.sceneId + " failed: " + result.error);
    } else {
        platform::log::info("reconstruction of " + job.sceneId + " done");
    }
    fs::remove_all(work, error);
    return result;
}

} // namespace tamblin::services
