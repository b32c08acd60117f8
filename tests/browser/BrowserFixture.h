#pragma once

#include "browser/MainTamblinView.h"
#include "platform/FlurryManager.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "support/TempDir.h"

#include <QColor>

#include <memory>
#include <string>
#include <vector>

namespace tamblin::test {

// A home of its own (TAMBLIN_HOME) with a store, defaults and analytics, and
// helpers that make projects with icons.
class BrowserFixture {
public:
    BrowserFixture();
    ~BrowserFixture();

    // A project folder with a plain icon of the colour, registered with the
    // status; sample or captured on this device.
    void addProject(const std::string& name, const std::string& status, bool sample, QColor colour = Qt::darkCyan);
    std::unique_ptr<browser::MainTamblinView> makeController(bool tablet, int orientation);

    TempDir home;

private:
    std::string m_previousHome;

public:
    platform::UserDefaults defaults;
    storage::CoreObj store;
    platform::FlurryManager flurry;
    // What the controllers asked the system's browser to show.
    std::vector<std::string> openedAddresses;
};

} // namespace tamblin::test
