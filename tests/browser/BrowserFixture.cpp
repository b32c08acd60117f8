/*
 * Sets up a separate program environment for the browser tests. The constructor points
 * TAMBLIN_HOME at a temporary folder before it builds the defaults, store and analytics from files
 * inside that folder, and the destructor puts the old value back. addProject writes a project
 * folder with a solid-colour icon and adds matching entries to the store's three parallel lists.
 * makeController wires the fixture's objects into a view and records each address the view asks to
 * open instead of launching a browser.
 */
#include "BrowserFixture.h"

#include "platform/Paths.h"

#include <QImage>

#include <cstdlib>

namespace tamblin::test {

namespace {
// Returns the old value, or an empty string when the variable was unset, so the destructor treats
// an empty old value as unset.
std::string setHome(const std::string& path)
{
    const char* previous = std::getenv("TAMBLIN_HOME");
    setenv("TAMBLIN_HOME", path.c_str(), 1);
    return previous ? previous : "";
}
} // namespace

// Members are initialised in the order they are declared (home, m_previousHome, defaults, store,
// flurry), so TAMBLIN_HOME is switched before defaults.json and analytics.jsonl are opened;
// reordering the header's fields would break this.
BrowserFixture::BrowserFixture()
    : m_previousHome(setHome(home.path()))
    , defaults(home.file("defaults.json"))
    , store(defaults, nullptr)
    , flurry(defaults, home.file("analytics.jsonl"))
{
    platform::paths::ensureFolder(platform::paths::documents());
    store.setFirstLaunch(false);
    flurry.startSession();
}

BrowserFixture::~BrowserFixture()
{
    if (m_previousHome.empty()) {
        unsetenv("TAMBLIN_HOME");
    } else {
        setenv("TAMBLIN_HOME", m_previousHome.c_str(), 1);
    }
}

void BrowserFixture::addProject(const std::string& name, const std::string& status, bool sample, QColor colour)
{
    const std::string folder = platform::paths::join(platform::paths::documents(), name);
    platform::paths::ensureFolder(folder);
    QImage icon(40, 40, QImage::Format_RGB32);
    icon.fill(colour);
    icon.save(QString::fromStdString(folder + "/icon.png"));
    // All three lists are appended together so that one index names the same project in each; the
    // ID is "-3" for a sample and "-1" otherwise.
    store.projectList().push_back(name);
    store.projectIDList().push_back(sample ? "-3" : "-1");
    store.projectStatusList().push_back(status);
    if (sample) {
        store.AddProjectSample(name);
    } else {
        store.AddProjectFromUser(name);
    }
}

std::unique_ptr<browser::MainTamblinView> BrowserFixture::makeController(bool tablet, int orientation)
{
    browser::MainTamblinViewServices services;
    services.coreObj = &store;
    services.defaults = &defaults;
    services.flurry = &flurry;
    services.tablet = tablet;
    services.orientation = orientation;
    services.portraitSize = tablet ? QSize(768, 1024) : QSize(320, 480);
    services.longSidePixels = tablet ? 1024 : 480;
    services.version = "2.5";
    services.dataFolder = platform::paths::documents();
    // The lambda captures this, so the fixture must outlive every controller it makes.
    services.openUrl = [this](const QUrl& address) {
        openedAddresses.push_back(address.toString().toStdString());
        return true;
    };
    return std::make_unique<browser::MainTamblinView>(tablet ? "MainTamblinView" : "MainTamblinView-Iphone", services);
}

} // namespace tamblin::test
