#include "WorkflowHarness.h"

#include "ObjectStore.h"
#include "platform/RunLoop.h"

#include <QBuffer>
#include <QImage>

#include <filesystem>

namespace tamblin::test {

namespace fs = std::filesystem;

// Copies each recorded alert's message, in the order the alerts came.
std::vector<std::string> RecordingWorkflowDelegate::alertMessages() const
{
    std::vector<std::string> messages;
    for (const auto& alert : alerts) {
        messages.push_back(alert.message);
    }
    return messages;
}

// Each channel is a function of position and seed, so different seeds give different bytes. With
// seed 0, pixel (1,1) is (7,5,1). The picture is saved as JPEG at quality 90.
std::string jpegPhoto(int seed, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb((x * 7 + seed * 31) % 256, (y * 5 + seed * 17) % 256, (x * y + seed) % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// documents is initialised from home, which is declared before it. The other members are built in
// an order that depends on each other, and makeWorkflow comes last because it uses all of them.
WorkflowHarness::WorkflowHarness(std::chrono::milliseconds stallThreshold) : documents(home.file("Documents"))
{
    fs::create_directories(documents + "/Inbox");
    platform::RunLoop::setMain(&loop);
    defaults = std::make_unique<platform::UserDefaults>(home.file("defaults.json"));
    registry = std::make_unique<storage::CoreObj>(*defaults, &loop);
    cloud::TamblinAPI::Config config = standIn.clientConfig();
    config.stallThreshold = stallThreshold;
    api = std::make_unique<cloud::TamblinAPI>(config);
    makeWorkflow();
}

// Workers get up to 30 s to finish; the workflow is destroyed before the main loop is cleared.
WorkflowHarness::~WorkflowHarness()
{
    drainWorkers(std::chrono::seconds(30));
    workflow.reset();
    platform::RunLoop::setMain(nullptr);
}

void WorkflowHarness::makeWorkflow(cloud::WorkflowDelegate* through)
{
    cloud::ProjectWorkflow::Environment environment{loop, *registry};
    environment.documents = documents;
    environment.storeHost = standIn.storeHost();
    environment.deviceID = "0123456789abcdef0123456789abcdef";
    environment.sharedApi = [this]() -> cloud::TamblinAPI& { return *api; };
    environment.storeTarget = [this](const std::string& bucket, const std::string& keyId, const std::string& secret) {
        cloud::ObjectStoreTarget target = standIn.storeTarget();
        target.bucket = bucket;
        target.keyId = keyId;
        target.secret = secret;
        target.timeout = std::chrono::seconds(5);
        return target;
    };
    workflow = std::make_unique<cloud::ProjectWorkflow>(environment, through != nullptr ? *through : delegate);
    workflow->setTamblin(api.get());
    // runPending lets the start-up work queued by the connection check run before the test goes
    // on.
    workflow->_checkInternetConnection("START");
    loop.runPending();
}

void WorkflowHarness::restart()
{
    drainWorkers();
    workflow.reset();
    registry.reset();
    defaults = std::make_unique<platform::UserDefaults>(home.file("defaults.json"));
    registry = std::make_unique<storage::CoreObj>(*defaults, &loop);
    api = std::make_unique<cloud::TamblinAPI>(standIn.clientConfig());
    makeWorkflow();
}

// Keeps the registry and client; only the workflow and its delegate change.
void WorkflowHarness::rebuildWith(cloud::WorkflowDelegate& through)
{
    drainWorkers();
    workflow.reset();
    makeWorkflow(&through);
}

int WorkflowHarness::capture(const std::string& name, int photos)
{
    const std::string path = folder(name);
    fs::create_directories(path);
    std::string metadata;
    for (int i = 0; i < photos; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "image_%03d.jpg", i);
        // Seeds add a hash of the name, so the photos of different projects differ.
        writeFile(path + "/" + file, jpegPhoto(i + static_cast<int>(std::hash<std::string>{}(name) % 1000)));
        // One line per photo, for example "0.100000,0.000000,0.000000,1.000000" for i = 1, joined
        // with no trailing newline.
        metadata += (i ? "\n" : "") + std::to_string(0.1 * i) + ",0.000000,0.000000,1.000000";
    }
    writeFile(path + "/metadata", metadata);
    writeFile(path + "/icon.jpg", jpegPhoto(999, 32, 32));
    workflow->CreateLocalPhotoscene(name, 0);
    return workflow->indexOf(name);
}

int WorkflowHarness::readyProject(const std::string& name, int photos)
{
    const int index = capture(name, photos);
    // Submit's answer is ignored; a failed step shows in the status the caller checks.
    workflow->Submit(name);
    drainWorkers();
    pollUntil([&] { return status(index) == "to_download"; });
    return index;
}

// Appends to the three parallel lists without saving, and answers the new last index.
int WorkflowHarness::registerProject(const std::string& name, const std::string& status, const std::string& identifier)
{
    fs::create_directories(folder(name));
    registry->projectList().push_back(name);
    registry->projectIDList().push_back(identifier);
    registry->projectStatusList().push_back(status);
    return static_cast<int>(registry->projectList().size()) - 1;
}

// With the error_code overload, a missing folder counts 0 instead of throwing. Only names starting
// with "image_" are counted.
int WorkflowHarness::photosOnDisk(const std::string& name) const
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder(name), error)) {
        count += entry.path().filename().string().rfind("image_", 0) == 0 ? 1 : 0;
    }
    return count;
}

int WorkflowHarness::storedPuts() { return standIn.services().store().storedPuts(); }

// The deadline is in real time. A final runPending runs the callbacks posted by the last workers;
// false means the limit passed with workers still running.
bool WorkflowHarness::drainWorkers(std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (workflow && workflow->runningWorkers() > 0) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        loop.waitAndRun(std::chrono::milliseconds(20));
    }
    loop.runPending();
    return true;
}

bool WorkflowHarness::pollUntil(const std::function<bool()>& done, int steps)
{
    for (int step = 0; step < steps; ++step) {
        if (done()) {
            return true;
        }
        standIn.finishProcessing();
        loop.advance(std::chrono::seconds(5));
        drainWorkers();
    }
    return done();
}

// Drains, lets 100 ms of virtual time pass for the open delay, then drains the work that delay set
// off.
void WorkflowHarness::tapAndSettle(int index)
{
    workflow->thumbImageViewWasTapped(index);
    drainWorkers();
    loop.advance(std::chrono::milliseconds(100));
    drainWorkers();
}

} // namespace tamblin::test
