#pragma once

#include "capture/CameraView.h"
#include "capture/CameraViewDelegate.h"

#include <ostream>
#include <string>
#include <vector>

namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::app {

// The main controller's part in a capture run from the command line:
// registration as a finished capture is registered, folder removal, leaving.
class CommandLineCaptureOwner final : public capture::CameraViewDelegate {
public:
    CommandLineCaptureOwner(storage::CoreObj& store, std::string documents)
        : m_store(store), m_documents(std::move(documents)) { }
    bool left = false;
    std::string registered; // set once the registry holding it is on disk
    std::string registrationError;

    void deleteFolder(const std::string& name, bool) override;
    void CameraToGallery() override { left = true; }
    bool CreateLocalPhotoscene(const std::string& name, bool fromMail) override;

private:
    storage::CoreObj& m_store;
    std::string m_documents;
};

// One photo of a run and the frame that triggered it.
struct CapturedPhoto {
    int number = 0;
    std::size_t frame = 0;
};

// The documents folder, made if needed; false (with the reason printed) when
// the named project exists already.
bool prepareNewProject(const std::string& project, std::string& documents, std::ostream& out);

// The capture screen as a command-line run sets it up: headless, no live
// overlay, the session started by the caller at full speed.
capture::CameraView::Environment commandLineCaptureEnvironment(platform::camera::DeviceRegistry& devices, storage::CoreObj& store,
                                                               const std::string& documents, bool tablet,
                                                               const std::string& project);

// Waits for handset stills on their way and for every photo to be on disk.
void waitForCapturePhotos(capture::CameraView& view);

// Finishes the run as the review's Finish does and prints the project, each
// photo with its frame and the folder; fewer than 4 photos end the capture
// without keeping it. The exit status of the command.
int finishCommandLineCapture(capture::CameraView& view, const CommandLineCaptureOwner& owner,
                             const std::vector<CapturedPhoto>& photos, std::ostream& out);

} // namespace tamblin::app
