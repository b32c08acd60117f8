#pragma once

#include <string>

namespace tamblin::cloud {

// What a tap on a project does, from its status alone.
enum class Activation {
    Nothing, // "error", or an upload under way
    Submit, // the submission entry (sign-in check, then Submit)
    Open, // the result is local: LoadAndOpen
    RefuseBusy, // "Please let the current project finish"
    AskService, // ask the service for the scene's state first
};

// busyProject is the busy project's name ("" when none); thisProject the
// tapped one's.
Activation activationFor(const std::string& status, const std::string& busyProject, const std::string& thisProject);

} // namespace tamblin::cloud
