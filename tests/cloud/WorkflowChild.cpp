// A second process that submits a project and uploads it, so that a test can
// kill it (SIGKILL) half-way and take over from what it left on disk.
// Usage: workflow_child <home> <api base URL> <store host[:port]> <project> [<status>]
// With a status it follows the project on to "downloaded" and kills itself
// (SIGKILL) the moment the project reaches that status.
#include "cloud/TamblinAPI.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "cloud/workflow/SubmissionRun.h"
#include "platform/ManualRunLoop.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

class SilentDelegate final : public tamblin::cloud::WorkflowDelegate {
public:
    void workflowVerifyUser(tamblin::cloud::ProjectWorkflow&, std::function<void(bool)> answer) override { answer(true); }
    void workflowAlert(tamblin::cloud::ProjectWorkflow&, const tamblin::platform::Alert& alert,
                       tamblin::platform::Alerts::Answer) override
    {
        std::fprintf(stderr, "alert: %s\n", alert.message.c_str());
    }
    void workflowStatusChanged(tamblin::cloud::ProjectWorkflow&, int, const std::string& status, const std::string&) override
    {
        if (!dieAt.empty() && status == dieAt) {
            kill(getpid(), SIGKILL);
        }
    }

    std::string dieAt;
};

} // namespace

int main(int argc, char** argv)
{
    using namespace tamblin;
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: workflow_child <home> <api base URL> <store host> <project> [<status>]\n");
        return 2;
    }
    const std::string home = argv[1];
    const std::string storeHost = argv[3];
    platform::ManualRunLoop loop;
    platform::RunLoop::setMain(&loop);
    platform::UserDefaults defaults(home + "/defaults.json");
    storage::CoreObj registry(defaults, &loop);
    cloud::TamblinAPI::Config config;
    config.baseUrl = argv[2];
    config.credentials = cloud::ClientCredentials::forClass(platform::Settings::shared(), true);
    cloud::TamblinAPI api(config);
    SilentDelegate delegate;
    if (argc == 6) {
        delegate.dieAt = argv[5];
    }
    cloud::ProjectWorkflow::Environment environment{loop, registry};
    environment.documents = home + "/Documents";
    environment.storeHost = storeHost;
    environment.storeTarget = [storeHost](const std::string& bucket, const std::string& keyId, const std::string& secret) {
        cloud::ObjectStoreTarget target;
        target.scheme = "http";
        target.host = storeHost;
        target.bucket = bucket;
        target.keyId = keyId;
        target.secret = secret;
        return target;
    };
    if (!delegate.dieAt.empty()) {
        cloud::SubmissionRun::Options options;
        options.wait = true;
        // Readiness is then learnt from the progress poll, by way of
        // "to_download".
        options.askEvery = std::chrono::seconds(60);
        cloud::SubmissionRun run(loop, registry, argv[4], options, delegate);
        cloud::ProjectWorkflow workflow(environment, run);
        workflow.setTamblin(&api);
        workflow._checkInternetConnection("START");
        run.start(workflow, {});
        while (!run.finished()) {
            loop.waitAndRun(std::chrono::milliseconds(5));
            loop.advance(std::chrono::milliseconds(100));
        }
        std::fprintf(stderr, "ended in %s: %s\n", run.outcome()->status.c_str(), run.outcome()->message.c_str());
        return 3; // never reached the status to die at
    }
    {
        cloud::ProjectWorkflow workflow(environment, delegate);
        workflow.setTamblin(&api);
        if (!workflow.Submit(argv[4])) {
            return 1;
        }
        while (workflow.runningWorkers() > 0) {
            loop.waitAndRun(std::chrono::milliseconds(20));
        }
        loop.runPending();
    }
    platform::RunLoop::setMain(nullptr);
    return 0;
}
