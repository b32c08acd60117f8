/*
 * Keeps the catalogue of named screens and registers the browser's own entries. shared() builds
 * one catalogue on the heap on first use, and each module's register function fills it. find()
 * looks an entry up by name. Each browser entry's prepare callback drives MainTamblinView through
 * its ordinary click and navigation methods until the wanted screen is showing.
 */
#include "browser/ScreenCatalogue.h"

#include "browser/CaptureScreenAdapter.h"
#include "browser/MainTamblinView.h"
#include "platform/Failure.h"
#include "storage/CoreObj.h"

namespace tamblin::browser {

ScreenCatalogue& ScreenCatalogue::shared()
{
    // The function-local static is initialised once, and C++ makes that thread-safe. The catalogue
    // is never deleted, so the reference stays valid until the process exits.
    static ScreenCatalogue* catalogue = [] {
        auto* made = new ScreenCatalogue;
        // One line per module that has screens.
        registerBrowserScreens(*made);
        registerCaptureScreens(*made);
        registerViewerScreens(*made);
        registerGalleryScreens(*made);
        return made;
    }();
    return *catalogue;
}

// Duplicate names are kept as they are, and find() returns the earliest one.
void ScreenCatalogue::add(ScreenEntry entry) { m_entries.push_back(std::move(entry)); }

// A linear scan in registration order that answers nullptr for an unknown name. The returned
// pointer points into m_entries, so a later add() that reallocates the vector invalidates it.
const ScreenEntry* ScreenCatalogue::find(const std::string& name) const
{
    for (const ScreenEntry& entry : m_entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

void registerBrowserScreens(ScreenCatalogue& catalogue)
{
    // Returns a prepare callback that selects the given tab. Index 2 is refused when the
    // controller has no gallery screens, and the reason goes through platform::fail.
    auto tab = [](int index) {
        return [index](MainTamblinView& controller, std::string* error) {
            if (index == 2 && !controller.galleryScreens()) {
                return platform::fail(error, "the community tab needs the gallery screens");
            }
            controller.ProjectClicked(index);
            return true;
        };
    };
    // Both "browser" and "browser-examples" select tab 0.
    catalogue.add({"browser", "the project browser on its examples tab", tab(0)});
    catalogue.add({"browser-examples", "the examples tab", tab(0)});
    catalogue.add({"browser-captures", "the captures tab", tab(1)});
    catalogue.add({"browser-community", "the community tab", tab(2)});
    // Selects the examples tab, enters edit mode and then taps at most the first two thumbnails.
    // With fewer thumbnails fewer are selected, and the entry still succeeds.
    catalogue.add({"delete-mode", "delete mode with two samples selected", [](MainTamblinView& controller, std::string*) {
                       controller.ProjectClicked(0);
                       controller.EditClicked();
                       const auto thumbs = controller.thumbnails();
                       for (std::size_t i = 0; i < thumbs.size() && i < 2; ++i) {
                           controller.thumbImageViewWasTapped(*thumbs[i]);
                       }
                       return true;
                   }});
    // These entries only open their screen, so they always succeed.
    catalogue.add({"info-sheet", "the info sheet over the browser", [](MainTamblinView& controller, std::string*) {
                       controller.InfoClicked();
                       return true;
                   }});
    catalogue.add({"loading", "the loading screen", [](MainTamblinView& controller, std::string*) {
                       controller.GoToLoadingView();
                       return true;
                   }});
    catalogue.add({"tutorial", "the tutorial's first page", [](MainTamblinView& controller, std::string*) {
                       controller.GoToTutorialView(false);
                       return true;
                   }});
    catalogue.add({"video", "the introduction", [](MainTamblinView& controller, std::string*) {
                       controller.GoToVideo(false);
                       return true;
                   }});
    catalogue.add({"about", "the about screen", [](MainTamblinView& controller, std::string*) {
                       controller.GoToAbout();
                       return true;
                   }});
}

} // namespace tamblin::browser
