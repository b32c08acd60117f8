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

// The sample folders present now.
std::vector<std::string> installedSamples()
{
    std::vector<std::string> present;
    std::error_code error;
    for (const std::string& name : Tamblin_IPadAppDelegate::sampleNames()) {
        if (std::filesystem::is_regular_file(paths::join(paths::join(paths::documents(), name), "scene.3dp"), error)) {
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
    const std::size_t samplesBefore = installedSamples().size();
    AppServices services = processAppServices();
    // Nothing runs after the report: no service probe, no screens to open.
    services.installChildScreens = nullptr;
    Tamblin_IPadAppDelegate* delegatePointer = nullptr;
    services.registerForRemoteNotifications = [&delegatePointer] { PushRelayClient::registerDevice(*delegatePointer); };
    Tamblin_IPadAppDelegate delegate(services);
    delegatePointer = &delegate;
    delegate.applicationDidFinishLaunchingWithOptions();

    const std::string documents = paths::documents();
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
    out << "samples: " << samplesAfter << " of " << Tamblin_IPadAppDelegate::sampleNames().size() << " installed";
    if (samplesAfter > samplesBefore) {
        out << " (" << samplesAfter - samplesBefore << " by this start)";
    }
    out << "\n";
    const auto& names = store.projectList();
    out << "projects: " << names.size() << "\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string id = i < store.projectIDList().size() ? store.projectIDList()[i] : "?";
        const std::string status = i < store.projectStatusList().size() ? store.projectStatusList()[i] : "?";
        out << "  " << names[i] << "  id " << id << "  " << status << "\n";
    }

    delegate.applicationWillTerminate();
    if (!platform::UserDefaults::standard().synchronize()) {
        out << "user data NOT saved: " << paths::defaultsFile() << " cannot be written\n";
        return 1;
    }
    out << "user data saved\n";
    return 0;
}

} // namespace tamblin::app
