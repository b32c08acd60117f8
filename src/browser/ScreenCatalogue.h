#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tamblin::browser {

class MainTamblinView;

// The screens `tamblin screenshot --screen NAME` can render. Each entry
// brings the controller (launched, with its seams, on a fresh home holding
// the samples) into the state that shows its screen; the command then grabs
// the controller at the device's size.
//
// A module adds its screens from a file of its own with one function
// void register...Screens(ScreenCatalogue&), called from
// ScreenCatalogue::shared() (one line there).
struct ScreenEntry {
    std::string name;
    std::string description;
    // Answers false with the reason when the screen cannot be shown (a seam
    // missing, no GL).
    std::function<bool(MainTamblinView& controller, std::string* error)> prepare;
};

class ScreenCatalogue {
public:
    static ScreenCatalogue& shared();

    void add(ScreenEntry entry);
    const ScreenEntry* find(const std::string& name) const;
    const std::vector<ScreenEntry>& entries() const { return m_entries; }

private:
    std::vector<ScreenEntry> m_entries;
};

// The browser's own screens: its tabs, delete mode, the info sheet and the
// help screens.
void registerBrowserScreens(ScreenCatalogue& catalogue);
// The viewer screen, and the community tab with the gallery screens.
void registerViewerScreens(ScreenCatalogue& catalogue);
void registerGalleryScreens(ScreenCatalogue& catalogue);

} // namespace tamblin::browser
