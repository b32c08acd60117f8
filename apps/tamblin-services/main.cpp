// The local stand-in services: the photo-scene API with its push relay and
// the S3-compatible object store, for the client to talk to on loopback.
#include "PackageVersion.h"
#include "Services.h"

#include "platform/Paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <filesystem>
#include <iostream>

namespace {

// Picks the processing method and says which on standard output: the one
// asked for; else the cube when its processing time is given; else colmap
// when it and the worker are installed, the cube otherwise.
bool chooseReconstruction(const std::string& asked, bool cubeTimeGiven, const std::string& colmap, int seconds,
                          tamblin::services::ReconstructSettings& settings)
{
    using tamblin::services::ReconstructMethod;
    // An empty answer from findProgram counts as not installed, here and for the worker below.
    const std::string colmapPath = tamblin::services::findProgram(colmap);
    // The worker is built beside this program and installed among the
    // package's private programs (lib/tamblin).
    const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    // The worker is looked for beside the executable first, then in lib/tamblin under the
    // executable's parent folder. For example, /usr/bin/tamblin-services leads to
    // /usr/lib/tamblin/tamblin-reconstruct.
    std::string worker = tamblin::services::findProgram((here / "tamblin-reconstruct").string());
    if (worker.empty()) {
        worker = tamblin::services::findProgram((here.parent_path() / "lib/tamblin/tamblin-reconstruct").string());
    }
    // This holds the note printed after an automatic choice; it stays empty when --reconstruct
    // named the method or colmap was picked by default.
    std::string why;
    // An explicit --reconstruct wins over every other hint. An unknown name returns false, and so
    // does colmap without its programs; main turns that into exit code 2.
    if (!asked.empty()) {
        const auto method = tamblin::services::parseReconstructMethod(asked);
        if (!method) {
            std::cerr << "tamblin-services: --reconstruct wants colmap or cube, not " << asked << "\n";
            return false;
        }
        settings.method = *method;
        // Colmap processing needs both the colmap program and the worker. When both are missing,
        // the message names colmap.
        if (settings.method == ReconstructMethod::Colmap && (colmapPath.empty() || worker.empty())) {
            std::cerr << "tamblin-services: cannot reconstruct: "
                      << (colmapPath.empty() ? colmap + " is not an installed program"
                                             : "tamblin-reconstruct is not beside "
                                               "this program")
                      << "\n";
            return false;
        }
    } else if (cubeTimeGiven) {
        settings.method = ReconstructMethod::Cube;
        why = " (--processing-seconds asks for it)";
    } else if (colmapPath.empty() || worker.empty()) {
        settings.method = ReconstructMethod::Cube;
        why = colmapPath.empty() ? " (no colmap program installed)" : " (tamblin-reconstruct is not beside this program)";
    } else {
        settings.method = ReconstructMethod::Colmap;
    }
    // The local cube is the one case that returns here. It needs no worker or time limit, and it
    // leaves colmapProgram, workerProgram and timeLimit as they were.
    if (settings.method == ReconstructMethod::Cube && settings.scheduler == tamblin::services::Scheduler::Local) {
        std::cout << "tamblin-services: processing makes the stand-in cube" << why << std::endl;
        return true;
    }
    // Past this point processing goes through the worker: colmap, or the cube under Slurm. A Slurm
    // cube without the worker fails here; it has no fallback.
    if (worker.empty()) {
        std::cerr << "tamblin-services: cannot process on the cluster: tamblin-reconstruct is not beside this program\n";
        return false;
    }
    // QString::toInt yields 0 for text that is not a number, so "abc" is refused here like 0 or a
    // negative count.
    if (seconds <= 0) {
        std::cerr << "tamblin-services: --reconstruct-seconds wants a positive number\n";
        return false;
    }
    // Under Slurm with the cube, colmapPath can be empty and is stored as it is.
    settings.colmapProgram = colmapPath;
    settings.workerProgram = worker;
    settings.timeLimit = std::chrono::seconds(seconds);
    if (settings.method == ReconstructMethod::Cube) {
        std::cout << "tamblin-services: processing makes the stand-in cube in the worker" << why << std::endl;
    } else {
        std::cout << "tamblin-services: processing reconstructs the photos with " << colmapPath << " (at most " << seconds
                  << " s each)" << std::endl;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before parser.process, which reads its arguments and exits
    // by itself for --help and --version.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("tamblin-services");
    QCoreApplication::setApplicationVersion(TAMBLIN_PACKAGE_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Local stand-ins for the photo-scene service, its object store, the push relay and the gallery.\n"
        "Ports: 0 picks a free one, -1 turns that listener off.");
    parser.addHelpOption();
    parser.addVersionOption();
    // The state folder has no default value, so isSet below decides between the given folder and
    // <home>/services.
    const QCommandLineOption state("state", "Folder for stored objects (default: <home>/services).", "folder");
    const QCommandLineOption host("host", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1");
    const QCommandLineOption apiPort("api-port", "Photo-scene API over plain HTTP (default 8440).", "port", "8440");
    const QCommandLineOption apiTlsPort("api-tls-port", "Photo-scene API over HTTPS (default 8443).", "port", "8443");
    const QCommandLineOption storePort("store-port", "Object store over plain HTTP (default 8444).", "port", "8444");
    const QCommandLineOption storeTlsPort("store-tls-port", "Object store over HTTPS (default 8454).", "port", "8454");
    const QCommandLineOption galleryPort("gallery-port", "Community gallery over plain HTTP (default 8445).", "port", "8445");
    const QCommandLineOption galleryTlsPort("gallery-tls-port", "Gallery sign-in page over HTTPS (default 8455).", "port",
                                            "8455");
    const QCommandLineOption certificate("cert", "PEM certificate for the HTTPS listeners.", "file");
    const QCommandLineOption key("key", "PEM private key for the HTTPS listeners.", "file");
    const QCommandLineOption processing("processing-seconds", "How long making the stand-in cube takes (default 3).", "seconds",
                                        "3");
    const QCommandLineOption reconstruct("reconstruct",
                                         "How scenes are processed: colmap (a reconstruction of the photos) or cube (a "
                                         "stand-in). Default: cube with --processing-seconds, else colmap when the colmap "
                                         "program is installed, else cube.",
                                         "colmap|cube");
    const QCommandLineOption colmap("colmap", "The colmap program (default: colmap on the PATH).", "program", "colmap");
    const QCommandLineOption reconstructSeconds(
        "reconstruct-seconds", "Time limit of one reconstruction; the worker is ended after it (default 600).", "seconds", "600");
    const QCommandLineOption workers("workers",
                                     "Scenes processed at once; the others wait, taken in turn by owner (default: a core "
                                     "for each colmap thread and 2 GiB each, one at least).",
                                     "count");
    const QCommandLineOption scheduler("scheduler",
                                       "Where scenes are processed: local (a worker process each) or slurm (a batch job "
                                       "each, sbatch and scontrol on the PATH; default local).",
                                       "local|slurm", "local");
    const QCommandLineOption sharedFolder("shared-folder",
                                          "With slurm: a folder every node reads and writes, for the photos and results of "
                                          "the jobs (default: the state folder).",
                                          "folder");
    for (const QCommandLineOption& option :
         {state, host, apiPort, apiTlsPort, storePort, storeTlsPort, galleryPort, galleryTlsPort, certificate, key, processing,
          reconstruct, colmap, reconstructSeconds, workers, scheduler, sharedFolder}) {
        parser.addOption(option);
    }
    // An unknown option or a missing value makes process print an error and end the program.
    parser.process(application);

    tamblin::services::ServicesConfig config;
    config.stateFolder = parser.isSet(state) ? parser.value(state).toStdString()
                                             : tamblin::platform::paths::join(tamblin::platform::paths::home(), "services");
    config.host = parser.value(host).toStdString();
    // A port that is not a number reads as 0, which the description above treats as "pick a free
    // one".
    config.apiPort = parser.value(apiPort).toInt();
    config.apiTlsPort = parser.value(apiTlsPort).toInt();
    config.storePort = parser.value(storePort).toInt();
    config.storeTlsPort = parser.value(storeTlsPort).toInt();
    config.galleryPort = parser.value(galleryPort).toInt();
    config.galleryTlsPort = parser.value(galleryTlsPort).toInt();
    config.certificateFile = parser.value(certificate).toStdString();
    config.privateKeyFile = parser.value(key).toStdString();
    // HTTPS needs both files. If either is missing, all three TLS ports are turned off. The
    // warning appears only if some TLS port was still on, so three explicit -1 ports print
    // nothing.
    if (config.certificateFile.empty() || config.privateKeyFile.empty()) {
        if (config.apiTlsPort >= 0 || config.storeTlsPort >= 0 || config.galleryTlsPort >= 0) {
            std::cerr << "tamblin-services: no --cert/--key given; HTTPS listeners are off\n";
        }
        config.apiTlsPort = -1;
        config.storeTlsPort = -1;
        config.galleryTlsPort = -1;
    }
    // The seconds may have a fraction: 2.5 becomes 2500 ms, and anything under a millisecond is
    // cut off.
    config.processingTime = std::chrono::milliseconds(static_cast<long>(parser.value(processing).toDouble() * 1000));
    config.clientSecrets = tamblin::services::ServicesConfig::clientSecretsFromSettings();
    const auto chosenScheduler = tamblin::services::parseScheduler(parser.value(scheduler).toStdString());
    if (!chosenScheduler) {
        std::cerr << "tamblin-services: --scheduler wants local or slurm\n";
        // Exit code 2 marks a bad command line; 1 is kept for a failed start.
        return 2;
    }
    config.reconstruct.scheduler = *chosenScheduler;
    config.reconstruct.sharedFolder = parser.isSet(sharedFolder) ? parser.value(sharedFolder).toStdString() : config.stateFolder;
    // The default count is computed from reconstruct.threads as ServicesConfig sets it, because no
    // option changes threads. --workers then replaces the default.
    config.reconstruct.workers = tamblin::services::defaultWorkers(config.reconstruct.threads);
    if (parser.isSet(workers)) {
        bool number = false;
        // The number flag tells "0" apart from text that is not a number; both are refused.
        config.reconstruct.workers = parser.value(workers).toInt(&number);
        if (!number || config.reconstruct.workers <= 0) {
            std::cerr << "tamblin-services: --workers wants a positive number\n";
            return 2;
        }
    }
    // An empty method lets chooseReconstruction choose. The seconds go through toInt and are
    // checked there only when the worker is used.
    if (!chooseReconstruction(parser.isSet(reconstruct) ? parser.value(reconstruct).toStdString() : std::string(),
                              parser.isSet(processing), parser.value(colmap).toStdString(),
                              parser.value(reconstructSeconds).toInt(), config.reconstruct)) {
        return 2;
    }

    // Stop cleanly on SIGINT and SIGTERM.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The two signals are blocked before any service thread starts, and new threads inherit this
    // mask. So SIGINT or SIGTERM stays pending for sigwait below instead of ending the process or
    // reaching another thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tamblin::services::Services services;
    // A failed start ends with exit code 1 before anything is printed about listeners.
    if (!services.start(config)) {
        return 1;
    }
    // Ports are read back from services, not from config. Only positive ones are printed, so
    // listeners turned off with -1 are left out.
    auto show = [&config](const char* what, const char* scheme, int port) {
        if (port > 0) {
            std::cout << "tamblin-services: " << what << " " << scheme << "://" << config.host << ":" << port << "\n";
        }
    };
    show("photo-scene API", "http", services.apiPort());
    show("photo-scene API", "https", services.apiTlsPort());
    show("object store", "http", services.storePort());
    show("object store", "https", services.storeTlsPort());
    show("gallery", "http", services.galleryPort());
    show("gallery sign-in", "https", services.galleryTlsPort());
    std::cout << "tamblin-services: " << config.reconstruct.workers << " scenes processed at once, "
              << (config.reconstruct.scheduler == tamblin::services::Scheduler::Slurm
                      ? "each a Slurm job (shared folder " + config.reconstruct.sharedFolder + ")"
                      : std::string("on this machine"))
              << "\n";
    std::cout << "tamblin-services: ready (state in " << config.stateFolder << ")" << std::endl;

    int received = 0;
    // The main thread waits here until SIGINT or SIGTERM arrives, with no Qt event loop run. It
    // then stops the services before exiting with 0.
    sigwait(&stopSignals, &received);
    services.stop();
    std::cout << "tamblin-services: stopped" << std::endl;
    return 0;
}
