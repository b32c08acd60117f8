#pragma once

#include "app/Tamblin_IPadAppDelegate.h"
#include "browser/ChildScreens.h"
#include "platform/Alerts.h"
#include "platform/Device.h"
#include "platform/FlurryManager.h"
#include "platform/ManualRunLoop.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "support/TempDir.h"

#include <memory>
#include <string>
#include <vector>

namespace tamblin::test {

// The workflow as the delegate sees it: records what it is asked.
class FakeWorkflow final : public browser::Workflow {
public:
    void LaunchApplication(const std::string&) override { }
    void thumbImageViewWasTapped(browser::ThumbImageView&) override { }
    void presentCaptureView() override { }
    int IsUpToDate() override { return upToDate; }
    void CreateLocalPhotoscene(const std::string& name, bool fromMail) override
    {
        created.push_back(name + (fromMail ? " from mail" : ""));
    }
    void OpenFromEmail(const std::vector<std::string>& projectAndFile) override { imported = projectAndFile; }
    void OpenFromEmail2(const std::vector<std::string>& indexAndName) override { openedAgain = indexAndName; }
    void ReceiveMailedFile(const std::string& fileName) override { mailed.push_back(fileName); }
    void CancelPhotoscene(const std::string&) override { }
    std::string isProcessingProject() override { return {}; }

    int upToDate = 1;
    std::vector<std::string> created;
    std::vector<std::string> imported;
    std::vector<std::string> openedAgain;
    std::vector<std::string> mailed;
};

// A home of its own with generated-looking sample resources, a store,
// defaults, analytics, recorded alerts and a loop with virtual time.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    // A delegate over this fixture's objects (a new one stands for a new
    // start of the program).
    std::unique_ptr<app::Tamblin_IPadAppDelegate> makeDelegate();
    // The store as a new start would load it.
    void reloadStore();
    std::string projectFolder(const std::string& name) const;

    TempDir home;

private:
    std::string m_previousHome;

public:
    TempDir resources;
    platform::UserDefaults defaults;
    std::unique_ptr<storage::CoreObj> store;
    platform::FlurryManager flurry;
    platform::RecordingAlerts alerts;
    platform::ManualRunLoop loop;
    platform::Device device{platform::Settings()};
    std::string version = "1.0";
    FakeWorkflow* workflow = nullptr;
    bool withWorkflow = true;
};

} // namespace tamblin::test
