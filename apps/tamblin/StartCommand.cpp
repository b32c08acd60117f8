// `tamblin start`: the program's own start-up without its window, then a
// report of what it found and did.
#include "Commands.h"

#include "app/ApplicationServices.h"
#include "app/DataFolder.h"
#include "app/Tamblin_IPadAppDelegate.h"
#include "app/desktop/PushRelayClient.h"
#include "platform/Device.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"

#include <filesystem>
#include <iostream>

namespace tamblin::app {

namespace paths = platform::paths;

namespace {

// The samples whose every file is on disk now (a full disk leaves some
// without their mesh or texture).
std::vector<std::string> installedSamples()
{
    std::vector<std::string> present;
    std::error_code error;
    for (const std::string& name : Tamblin_IPadAppDelegate::sampleNames()) {
        const std::string folder = paths::join(paths::documents(), name);
        bool whole = true;
        // A sample counts only when all five files are regular files and not empty. The error_code
        // makes a missing file read as false instead of throwing.
        for (const char* file : {"scene.3dp", "icon.jpg", "tex.msh", "tex.mtl", "tex_0.jpg"}) {
            const std::string path = paths::join(folder, file);
            // `whole &&` short-circuits, so once one file fails the remaining ones are not
            // checked.
            whole = whole && std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0;
        }
        if (whole) {
            present.push_back(name);
        }
    }
    return present;
}

} // namespace

int runStart(std::ostream& out)
{
    std::string error;
    if (!dataFolderWritable(&error)) {
        std::cerr << "tamblin start: " << error << "\n";
        return 1;
    }
    // Counted before start-up, so the report can say how many samples this start installed.
    const std::size_t samplesBefore = installedSamples().size();
    AppServices services = processAppServices();
    // Nothing runs after the report: no service probe, no screens to open.
    services.installChildScreens = nullptr;
    Tamblin_IPadAppDelegate* delegatePointer = nullptr;
    // The lambda captures the pointer by reference. The services must be given to the delegate's
    // constructor, so the pointer is filled in just after, before start-up runs.
    services.registerForRemoteNotifications = [&delegatePointer] { PushRelayClient::registerDevice(*delegatePointer); };
    Tamblin_IPadAppDelegate delegate(services);
    delegatePointer = &delegate;
    delegate.applicationDidFinishLaunchingWithOptions();

    const std::string documents = paths::documents();
    // The result of marking the documents folder as excluded from backup is reported, not treated
    // as an error.
    const bool excluded
        = storage::FileUtil::addSkipBackupAttributeToItemAtURL(documents, platform::Device::shared().systemVersion());
    out << "documents: " << documents << (excluded ? " (excluded from backup)" : " (backup exclusion failed)") << "\n";
    out << "user data: " << paths::defaultsFile() << "\n";

    storage::CoreObj& store = *delegate.coreObj();
    out << "device token: " << (store.deviceToken().empty() ? "(none)" : store.deviceToken()) << "\n";
    out << "first launch: " << (store.firstLaunch() ? "yes" : "no")
        << ", first capture: " << (store.firstCapture() ? "yes" : "no") << ", gyro: " << (store.giroIsActive() ? "on" : "off")
        << "\n";
    const std::size_t samplesAfter = installedSamples().size();
    const std::size_t samplesAll = Tamblin_IPadAppDelegate::sampleNames().size();
    out << "samples: " << samplesAfter << " of " << samplesAll << " installed";
    if (samplesAfter > samplesBefore) {
        out << " (" << samplesAfter - samplesBefore << " by this start)";
    }
    out << "\n";
    // Samples come back only on a first launch: one that could not be
    // written now is missing for good, which is worth an error.
    const bool samplesMissing = samplesAfter < samplesAll && store.firstLaunch();
    const auto& names = store.projectList();
    out << "projects: " << names.size() << "\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The id and status lists are read by the same index as the names, with "?" when a list is
        // shorter.
        const std::string id = i < store.projectIDList().size() ? store.projectIDList()[i] : "?";
        const std::string status = i < store.projectStatusList().size() ? store.projectStatusList()[i] : "?";
        out << "  " << names[i] << "  id " << id << "  " << status << "\n";
    }

    // The terminate hook runs first, then the defaults are written. A failed write exits with 1
    // before the sample check.
    delegate.applicationWillTerminate();
    if (!platform::UserDefaults::standard().synchronize()) {
        out << "user data NOT saved: " << paths::defaultsFile() << " cannot be written\n";
        return 1;
    }
    out << "user data saved\n";
    // Missing samples are reported only after the user data has been saved, so the save is not
    // skipped.
    if (samplesMissing) {
        std::cerr << "tamblin start: " << samplesAll - samplesAfter
                  << " samples could not be written in full (is the disk full?)\n";
        return 1;
    }
    return 0;
}

} // namespace tamblin::app
