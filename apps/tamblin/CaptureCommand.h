#pragma once

#include <QStringList>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace tamblin::app {

struct CaptureRequest {
    std::string sequence;
    std::string video; // a video file instead of a sequence
    // None: the device class of the settings.
    std::optional<bool> tablet;
    std::string project;
    // Handset: the frames at which the shutter is pressed.
    std::set<int> taps;
};

// Parses "--sequence DIR|--video FILE [--device tablet|phone] [--project NAME] [--taps
// LIST]"; false (with the reason in error) when an argument does not read.
bool parseCaptureRequest(const std::vector<std::string>& arguments, CaptureRequest& request, std::string* error);

// Whether a project name can name a folder under the documents directory:
// letters, digits, '_', '-', '.' and spaces, not starting with a dot.
bool isSafeProjectName(const std::string& name);

// Runs one capture session headless on a capture sequence through the
// camera stand-in (automatic mode on tablets, the shutter at the listed
// frames on handsets), finishes it and registers the project as a capture
// does. Prints the project, each photo with the frame that triggered it and
// the folder.
int runCapture(const CaptureRequest& request, std::ostream& out);
// The command line's positional arguments, "capture" first.
int runCaptureCommand(const QStringList& arguments, std::ostream& out);

} // namespace tamblin::app
