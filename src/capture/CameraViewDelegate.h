#pragma once

#include <string>

namespace tamblin::capture {

// What the capture screen asks of its owner, the main controller.
class CameraViewDelegate {
public:
    virtual ~CameraViewDelegate() = default;
    // Deletes a project folder by name; redraw when the browser must redraw.
    virtual void deleteFolder(const std::string& projectName, bool redraw) = 0;
    // Leaves the capture screen.
    virtual void CameraToGallery() = 0;
    // Registers a finished capture for submission (fromMail false).
    virtual bool CreateLocalPhotoscene(const std::string& projectName, bool fromMail) = 0;
};

} // namespace tamblin::capture
