// The viewer screen in `tamblin screenshot`.
#include "browser/MainTamblinView.h"
#include "browser/ScreenCatalogue.h"
#include "browser/ViewerScreenAdapter.h"
#include "platform/Failure.h"
#include "storage/CoreObj.h"

#include <QApplication>

namespace tamblin::browser {

namespace {

// The sample project that both screenshot entries open.
const char* const kSample = "BestTrex";

// Returns the viewer once it shows a loaded mesh; otherwise it returns null and records why in
// error.
engine::OglViewController* openViewer(MainTamblinView& controller, const std::string& project, std::string* error)
{
    // Only the concrete adapter exposes the viewer, so any other viewer screen fails here.
    auto* adapter = dynamic_cast<ViewerScreenAdapter*>(controller.viewerScreen());
    if (!adapter) {
        platform::fail(error, "the viewer screen is not installed");
        return nullptr;
    }
    // The viewer is opened through the controller's usual path and then read back from the
    // adapter.
    controller.GoToOglView(project);
    engine::OglViewController* viewer = adapter->viewer();
    if (!viewer || !viewer->oglView()->meshLoaded()) {
        platform::fail(error, "the scene " + project + " cannot be shown (no mesh or no OpenGL ES)");
        return nullptr;
    }
    // The display link draws on the running loop; the picture needs a frame now.
    viewer->oglView()->drawView(0);
    return viewer;
}

} // namespace

void registerViewerScreens(ScreenCatalogue& catalogue)
{
    catalogue.add({"viewer", "the viewer screen with a sample scene", [](MainTamblinView& controller, std::string* error) {
                       // Succeeds as soon as the viewer has drawn a frame.
                       return openViewer(controller, kSample, error) != nullptr;
                   }});
    catalogue.add(
        {"viewer-share", "the viewer screen with its share sheet open", [](MainTamblinView& controller, std::string* error) {
             engine::OglViewController* viewer = openViewer(controller, kSample, error);
             if (!viewer) {
                 return false;
             }
             // The share sheet opens over a viewer that has already drawn, so the shot shows both.
             viewer->Share();
             return true;
         }});
}

} // namespace tamblin::browser
