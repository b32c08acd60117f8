/*
 * Gives app tests a program environment of their own and restores the TAMBLIN_HOME variable
 * afterwards. Members are built in declaration order: home's folder exists before TAMBLIN_HOME
 * points at it, and only then are the defaults, store and analytics created over files inside it.
 */
#include "AppFixture.h"

#include "browser/MainTamblinView.h"
#include "platform/Paths.h"

#include <cstdlib>

namespace tamblin::test {

AppFixture::AppFixture()
    : m_previousHome([] {
        const char* previous = std::getenv("TAMBLIN_HOME");
        return std::string(previous ? previous : "");
    }())
    , defaults((setenv("TAMBLIN_HOME", home.path().c_str(), 1), home.file("defaults.json")))
    , store(std::make_unique<storage::CoreObj>(defaults, &loop))
    , flurry(defaults, home.file("analytics.jsonl"))
{
    for (const std::string& sample : app::Tamblin_IPadAppDelegate::sampleNames()) {
        for (const char* file : {"scene.3dp", "icon.jpg", "tex.msh", "tex.mtl", "tex_0.jpg"}) {
            // Each of the five files per sample holds only its sample and file name, so every
            // sample has non-empty resources.
            writeFile(resources.file(sample + "_" + file), sample + " " + file);
        }
    }
}

AppFixture::~AppFixture()
{
    if (m_previousHome.empty()) {
        unsetenv("TAMBLIN_HOME");
    } else {
        setenv("TAMBLIN_HOME", m_previousHome.c_str(), 1);
    }
}

std::unique_ptr<app::Tamblin_IPadAppDelegate> AppFixture::makeDelegate()
{
    app::AppServices services;
    services.coreObj = store.get();
    services.defaults = &defaults;
    services.flurry = &flurry;
    services.alerts = &alerts;
    services.runLoop = &loop;
    services.device = &device;
    services.resourceFolder = resources.path();
    services.bundleVersion = version;
    // The view owns the fake; workflow keeps just a raw pointer to it, replaced whenever a new
    // delegate builds its view.
    services.installChildScreens = [this](browser::MainTamblinView& controller) {
        if (withWorkflow) {
            auto fake = std::make_unique<FakeWorkflow>();
            workflow = fake.get();
            controller.setWorkflow(std::move(fake));
        }
    };
    return std::make_unique<app::Tamblin_IPadAppDelegate>(services);
}

void AppFixture::reloadStore()
{
    // Saving first lets the new store load what the old one held, as after a restart.
    store->SaveUserData();
    store = std::make_unique<storage::CoreObj>(defaults, &loop);
}

std::string AppFixture::projectFolder(const std::string& name) const
{
    return platform::paths::join(platform::paths::documents(), name);
}

} // namespace tamblin::test
