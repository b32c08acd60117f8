/*
 * Gathers the process-wide shared services into one AppServices value and chooses the folder that
 * sample resources are read from.
 */
#include "app/ApplicationServices.h"

#include "browser/ChildScreenInstall.h"
#include "gallery/kxMarketplace.h"
#include "platform/Alerts.h"
#include "platform/Device.h"
#include "platform/FlurryManager.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tamblin::app {

std::string sampleResourceFolder()
{
    // A non-empty environment variable overrides everything else.
    if (const char* folder = std::getenv("TAMBLIN_RESOURCE_DIR"); folder && *folder) {
        return folder;
    }
    // An installed program's own samples first, so that a package unpacked
    // anywhere never reads a build tree that happens to be on the machine.
    const QString installed
        = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/tamblin/resources"));
    if (QFileInfo::exists(installed)) {
        return installed.toStdString();
    }
    // The folder compiled into the build is the last resort.
    return TAMBLIN_RESOURCE_DIR;
}

AppServices processAppServices()
{
    AppServices services;
    services.coreObj = &storage::CoreObj::sharedCoreObj();
    services.defaults = &platform::UserDefaults::standard();
    services.flurry = &platform::FlurryManager::shared();
    services.alerts = platform::Alerts::shared();
    services.runLoop = platform::RunLoop::main();
    services.device = &platform::Device::shared();
    services.marketplace = &gallery::kxMarketplace::sharedInstance();
    services.resourceFolder = sampleResourceFolder();
    // Activation compares this with the saved version to restart the launch counter.
    services.bundleVersion = QCoreApplication::applicationVersion().toStdString();
    services.installChildScreens = browser::installChildScreens;
    return services;
}

} // namespace tamblin::app
