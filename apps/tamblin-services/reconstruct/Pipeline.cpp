/*
 * Turns a folder of photos into a textured mesh by running colmap's command-line stages, then
 * finishes the surface in this process. Runner::run keeps a fixed order. Photos are grouped into
 * cameras by size and focal length, features are extracted per group, then matched and mapped. The
 * model is converted to text and read back, meshed from oriented points, trimmed and decimated.
 * Finally it is textured, turned upright and written to result with a camera list. Each colmap run
 * moves progress along a 0–100 scale, stageDone reports wall and CPU seconds per stage, and the
 * first failure stops the run with its reason in error.
 */
#include "Pipeline.h"

#include "ChildProcess.h"
#include "ObjFiles.h"
#include "PointCloud.h"
#include "SparseModel.h"
#include "TextureAtlas.h"
#include "TriangleMesh.h"

#include <QImage>
#include <QImageReader>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

namespace tamblin::reconstruct {

namespace fs = std::filesystem;
using services::ChildOutcome;
using services::runChild;

namespace {

// The photos of each group share their focal length and size: one camera
// each. Photos of several cameras or sizes in one scene make several groups.
struct CameraGroup {
    double focalPixels = 0; // 0: not known, colmap estimates it
    int width = 0;
    int height = 0;
    std::vector<std::string> files;
};

// Runner holds only references to the job and both callbacks, so they must outlive it; reconstruct
// keeps them alive by using it as a temporary. m_photoCount is set by readPhotoSizes and used
// afterwards as the divisor for progress.
class Runner {
public:
    Runner(const Job& job, const Progress& progress, std::string* error, const StageTimes& times)
        : m_job(job), m_progress(progress), m_error(error), m_times(times)
    {
    }

    bool run()
    {
        // An earlier run's sparse models and feature database are removed, so sparse/0 and
        // database.db below hold only this run's output. Images and the result folder are kept.
        fs::remove_all(m_job.work + "/sparse");
        fs::remove(m_job.work + "/database.db");
        fs::create_directories(m_job.work + "/sparse");
        fs::create_directories(m_job.work + "/model");
        fs::create_directories(m_job.work + "/result");
        std::vector<CameraGroup> groups;
        // readPhotoSizes must run first: it builds the groups and sets m_photoCount, which
        // extraction and matching need.
        if (!readPhotoSizes(groups) || !extractFeatures(groups)) {
            return false;
        }
        stageDone("features");
        if (!matchFeatures()) {
            return false;
        }
        stageDone("matching");
        if (!map()) {
            return false;
        }
        stageDone("mapping");
        SparseModel model;
        // model_converter writes the binary sparse/0 model as text into model, the form
        // readSparseModel reads. It has no progress parser, so progress jumps straight to 70.
        if (!colmap({"model_converter", "--input_path", m_job.work + "/sparse/0", "--output_path", m_job.work + "/model",
                     "--output_type", "TXT"},
                    70, 70, nullptr)
            || !readSparseModel(m_job.work + "/model", model, m_error)) {
            return false;
        }
        // A successful mapping still fails here when fewer than three views were placed.
        if (model.views.size() < 3) {
            return fail("only " + std::to_string(model.views.size()) + " photos could be placed");
        }
        TriangleMesh mesh;
        if (!surface(model, mesh)) {
            return false;
        }
        m_progress(88, "texture");
        // Photos are loaded by view name from images only when the texturing asks for them.
        TexturedMesh textured = textureFromPhotos(
            mesh, model.views,
            [this](const View& view) { return QImage(QString::fromStdString(m_job.work + "/images/" + view.name)); },
            m_job.textureSize);
        if (textured.faces.empty()) {
            return fail("no photo sees the surface");
        }
        stageDone("texture");
        m_progress(96, "writing");
        // The same upright turn is applied to the vertices and then to the camera centres, so
        // cameras.txt matches the mesh's frame.
        const Eigen::Matrix3f upright = uprightTurn(model.views).cast<float>();
        for (Eigen::Vector3f& vertex : textured.vertices) {
            vertex = upright * vertex;
        }
        if (!writeObjFiles(m_job.work + "/result", textured, m_error) || !writeCameras(model, upright.cast<double>())) {
            return false;
        }
        stageDone("writing");
        return true;
    }

private:
    bool fail(const std::string& message)
    {
        if (m_error != nullptr) {
            *m_error = message;
        }
        return false;
    }

    // Runs one colmap command; its progress lines move the percentage from
    // `from` to `to` through parse (which answers a share done, or < 0).
    bool colmap(std::vector<std::string> arguments, int from, int to, const std::function<double(const std::string&)>& parse)
    {
        // The job's colmap program is put in front of the arguments. arguments[1] is then the
        // subcommand, which labels progress and errors.
        arguments.insert(arguments.begin(), m_job.colmap);
        const std::string command = arguments[1];
        // colmap stays in this worker's process group: the service's time
        // limit ends both.
        const ChildOutcome outcome = runChild(
            arguments, m_job.work + "/colmap.log", std::chrono::steady_clock::time_point::max(),
            [&](const std::string& line) {
                if (!parse) {
                    return;
                }
                const double share = parse(line);
                if (share >= 0) {
                    // Progress is mapped linearly and a share is capped at 1. For example, with
                    // from 20 and to 45, a share of 0.5 reports 20 + 12 = 32.
                    m_progress(from + static_cast<int>(std::min(1.0, share) * (to - from)), command);
                }
            },
            nullptr, services::ProcessGroup::Shared);
        if (!outcome.succeeded()) {
            return fail("colmap " + command + ": " + outcome.describe());
        }
        // Reaching `to` is reported after every successful command, even one with no parser or
        // whose last line stopped short of a full share.
        m_progress(to, command);
        return true;
    }

    bool readPhotoSizes(std::vector<CameraGroup>& groups)
    {
        // Photos are keyed by exact focal35 and pixel size. Each new key opens a group, and the
        // groups keep the order in which they first appear.
        std::map<std::tuple<double, int, int>, std::size_t> groupOf;
        for (const Photo& photo : m_job.photos) {
            const QSize size = QImageReader(QString::fromStdString(m_job.work + "/images/" + photo.file)).size();
            if (!size.isValid() || size.isEmpty()) {
                // Files whose size cannot be read count neither toward the groups nor toward the
                // three-photo minimum.
                continue; // not a picture: leave it out, as the mapper would
            }
            const auto key = std::make_tuple(photo.focal35, size.width(), size.height());
            auto found = groupOf.find(key);
            if (found == groupOf.end()) {
                CameraGroup group;
                // focal35 is set against the 36 mm long side of a 35 mm frame. For example, 28 on
                // a 4000×3000 photo gives 28/36·4000 ≈ 3111 pixels. A focal35 of 0 or less leaves
                // focalPixels at 0.
                group.focalPixels = photo.focal35 > 0 ? photo.focal35 / 36.0 * std::max(size.width(), size.height()) : 0;
                group.width = size.width();
                group.height = size.height();
                found = groupOf.emplace(key, groups.size()).first;
                groups.push_back(group);
            }
            groups[found->second].files.push_back(photo.file);
        }
        std::size_t readable = 0;
        for (const CameraGroup& group : groups) {
            readable += group.files.size();
        }
        m_photoCount = readable;
        return readable >= 3 ? true : fail("too few readable photos (" + std::to_string(readable) + ")");
    }

    bool extractFeatures(const std::vector<CameraGroup>& groups)
    {
        const std::regex processed(R"(Processed file \[(\d+)/(\d+)\])");
        std::size_t done = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const CameraGroup& group = groups[g];
            // Each group gets its own list file, so each feature_extractor run sees only that
            // group's photos. With single_camera they all share one camera.
            const std::string list = m_job.work + "/images_" + std::to_string(g) + ".txt";
            std::ofstream out(list);
            for (const std::string& file : group.files) {
                out << file << "\n";
            }
            out.close();
            // Without a focal length colmap starts from the photo's own EXIF,
            // else from 1.2 times its long side, and bundle adjustment
            // refines it (as it refines a given one).
            std::vector<std::string> camera;
            if (group.focalPixels > 0) {
                char params[128];
                // For SIMPLE_RADIAL these are focal length, the principal point at the photo's
                // centre, and zero radial distortion.
                std::snprintf(params, sizeof params, "%.3f,%.3f,%.3f,0", group.focalPixels, group.width / 2.0,
                              group.height / 2.0);
                camera = {"--ImageReader.camera_params", params};
            }
            // Small photos are searched from twice their size, as colmap does
            // by default; at 1000 pixels and more that octave costs three
            // quarters of the search and finds blobs too small to match
            // reliably between photos.
            const int side = std::min(m_job.maxImageSize, std::max(group.width, group.height));
            const std::string firstOctave = side < 1000 ? "-1" : "0";
            // Extraction fills 0–20 in proportion to photos. With 10 photos, a group of 4 that
            // starts after 6 moves progress from 12 to 20.
            const int from = static_cast<int>(20.0 * done / m_photoCount);
            const int to = static_cast<int>(20.0 * (done + group.files.size()) / m_photoCount);
            std::vector<std::string> arguments{"feature_extractor",
                                               "--database_path",
                                               m_job.work + "/database.db",
                                               "--image_path",
                                               m_job.work + "/images",
                                               "--image_list_path",
                                               list,
                                               "--ImageReader.camera_model",
                                               "SIMPLE_RADIAL",
                                               "--ImageReader.single_camera",
                                               "1",
                                               "--SiftExtraction.use_gpu",
                                               "0",
                                               "--SiftExtraction.num_threads",
                                               std::to_string(m_job.threads),
                                               "--SiftExtraction.max_image_size",
                                               std::to_string(m_job.maxImageSize),
                                               "--SiftExtraction.max_num_features",
                                               std::to_string(m_job.maxFeatures),
                                               "--SiftExtraction.first_octave",
                                               firstOctave};
            arguments.insert(arguments.end(), camera.begin(), camera.end());
            if (!colmap(arguments, from, to, [&](const std::string& line) { return share(line, processed); })) {
                return false;
            }
            done += group.files.size();
        }
        return true;
    }

    bool matchFeatures()
    {
        const std::string threads = std::to_string(m_job.threads);
        // Up to exhaustiveLimit photos, every pair is matched. Beyond it, each photo is matched
        // only with the next 10 in order, which relies on photos being taken in sequence.
        if (m_photoCount <= m_job.exhaustiveLimit) {
            // "Matching block [i/n, j/n]": n x n blocks in order.
            const std::regex block(R"(Matching block \[(\d+)/(\d+), (\d+)/(\d+)\])");
            return colmap({"exhaustive_matcher", "--database_path", m_job.work + "/database.db", "--SiftMatching.use_gpu", "0",
                           "--SiftMatching.num_threads", threads},
                          20, 45, [&](const std::string& line) {
                              std::smatch match;
                              if (!std::regex_search(line, match, block)) {
                                  return -1.0;
                              }
                              const double n = std::stod(match[2]);
                              // Block [i/n, j/n] counts (i−1)·n + j blocks done out of n². For
                              // example, [2/4, 3/4] gives 7/16 ≈ 0.44.
                              return ((std::stod(match[1]) - 1) * n + std::stod(match[3])) / (n * n);
                          });
        }
        const std::regex image(R"(Matching image \[(\d+)/(\d+)\])");
        return colmap({"sequential_matcher", "--database_path", m_job.work + "/database.db", "--SiftMatching.use_gpu", "0",
                       "--SiftMatching.num_threads", threads, "--SequentialMatching.overlap", "10"},
                      20, 45, [&](const std::string& line) { return share(line, image); });
    }

    bool map()
    {
        // "Registering image #id (k)": k photos placed so far.
        const std::regex registering(R"(Registering image #\d+ \((\d+)\))");
        if (!colmap({"mapper", "--database_path", m_job.work + "/database.db", "--image_path", m_job.work + "/images",
                     "--output_path", m_job.work + "/sparse", "--Mapper.num_threads", std::to_string(m_job.threads),
                     "--Mapper.multiple_models", "0"},
                    45, 70, [&](const std::string& line) {
                        std::smatch match;
                        // The count of placed photos is divided by the readable photo count, so a
                        // mapping that places only some photos never reaches a share of 1.
                        return std::regex_search(line, match, registering) ? std::stod(match[1]) / m_photoCount : -1.0;
                    })) {
            return false;
        }
        // multiple_models 0 asks for a single model, so the run succeeds only if sparse/0 holds a
        // points file.
        return fs::exists(m_job.work + "/sparse/0/points3D.bin") ? true : fail("the photos did not give a model");
    }

    bool surface(const SparseModel& model, TriangleMesh& mesh)
    {
        stageDone("model");
        m_progress(72, "normals");
        std::vector<Eigen::Vector3d> positions;
        std::vector<Eigen::Vector3d> towardCamera;
        for (const SparsePoint& point : model.points) {
            // The unit vectors from the point toward every view that sees it are summed without
            // normalising. The result is the viewing side that orientedPoints is given for each
            // position.
            Eigen::Vector3d toward = Eigen::Vector3d::Zero();
            for (const int view : point.views) {
                toward += (model.views[static_cast<std::size_t>(view)].centre() - point.position).normalized();
            }
            positions.push_back(point.position);
            towardCamera.push_back(toward);
        }
        const std::vector<OrientedPoint> oriented = orientedPoints(positions, towardCamera, 12);
        // Fewer than 50 oriented points ends the run before any mesh is made.
        if (oriented.size() < 50) {
            return fail("too few points for a surface (" + std::to_string(oriented.size()) + ")");
        }
        if (!writePointsPly(m_job.work + "/points.ply", oriented, m_error)) {
            return false;
        }
        stageDone("normals");
        // Depth 8: the sparse points do not carry finer detail. One thread:
        // the mesher's threads wait for each other spinning, which on a
        // loaded machine made a second one ten times slower, not faster. The mesher's
        // own density trim cuts sparse points' surfaces to shreds; the
        // distance to the points trims instead (measured on a synthetic box:
        // twice the surface within 5 cm, the 90th percentile error from 6 to
        // 12 mm on a 1.6 m box).
        if (!colmap({"poisson_mesher", "--input_path", m_job.work + "/points.ply", "--output_path", m_job.work + "/mesh.ply",
                     "--PoissonMeshing.depth", "8", "--PoissonMeshing.trim", "0", "--PoissonMeshing.num_threads", "1"},
                    74, 82, nullptr)
            || !readMeshPly(m_job.work + "/mesh.ply", mesh, m_error)) {
            return false;
        }
        stageDone("poisson");
        std::vector<Eigen::Vector3d> support;
        for (const OrientedPoint& point : oriented) {
            support.push_back(point.position);
        }
        // The mesh is trimmed against the oriented points' positions, using a distance of 1.5
        // times their neighbourhoodRadius over 8 neighbours. It is then decimated to the job's
        // maxFaces.
        trimToSupport(mesh, PointIndex(support), 1.5 * neighbourhoodRadius(support, 8));
        decimate(mesh, m_job.maxFaces);
        stageDone("trim");
        m_progress(85, "surface");
        // A mesh that the trim emptied counts as a failure even though every command succeeded.
        return mesh.faces.empty() ? fail("the surface is empty") : true;
    }

    // The camera centres in the written mesh's frame (turned by `turn`).
    bool writeCameras(const SparseModel& model, const Eigen::Matrix3d& turn)
    {
        std::ofstream out(m_job.work + "/result/cameras.txt");
        for (const View& view : model.views) {
            const Eigen::Vector3d centre = turn * view.centre();
            // Each line holds a view's name followed by its turned centre's x, y and z, separated
            // by spaces.
            out << view.name << " " << centre.x() << " " << centre.y() << " " << centre.z() << "\n";
        }
        out.close();
        return out ? true : fail("cannot write the camera list");
    }

    static double share(const std::string& line, const std::regex& pattern)
    {
        std::smatch match;
        if (!std::regex_search(line, match, pattern)) {
            return -1.0;
        }
        // The divisor is at least 1, so a total of 0 gives the count itself instead of dividing by
        // zero.
        return std::stod(match[1]) / std::max(1.0, std::stod(match[2]));
    }

    // Reports the time since the previous stage ended.
    void stageDone(const std::string& stage)
    {
        const auto now = std::chrono::steady_clock::now();
        // CPU time counts this process plus its finished, waited-for children, so each colmap run
        // is included once it has exited.
        const double cpu = cpuSeconds();
        if (m_times) {
            // The times callback may be empty. The wall and CPU seconds measured since the
            // previous stage are still taken, so the next stage's interval starts here.
            m_times(stage, std::chrono::duration<double>(now - m_stageStart).count(), cpu - m_stageCpu);
        }
        m_stageStart = now;
        m_stageCpu = cpu;
    }

    static double cpuSeconds()
    {
        double seconds = 0;
        for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
            rusage usage{};
            getrusage(who, &usage);
            seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        }
        return seconds;
    }

    const Job& m_job;
    const Progress& m_progress;
    std::string* m_error;
    const StageTimes& m_times;
    // The clocks start when Runner is built, so the first "features" interval covers reading photo
    // sizes as well as extraction.
    std::chrono::steady_clock::time_point m_stageStart = std::chrono::steady_clock::now();
    double m_stageCpu = cpuSeconds();
    // The count stays 0 until readPhotoSizes runs, and extraction divides by it. That is safe only
    // because readPhotoSizes refuses fewer than three photos.
    std::size_t m_photoCount = 0;
};

} // namespace

bool reconstruct(const Job& job, const Progress& progress, std::string* error, const StageTimes& times)
{
    // Each call builds a fresh Runner, so no state is shared between reconstructions.
    return Runner(job, progress, error, times).run();
}

} // namespace tamblin::reconstruct
