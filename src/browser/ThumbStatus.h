#pragma once

#include <optional>
#include <string>

namespace tamblin::browser {

// What a thumbnail shows for its project's status (statuses compare ignoring
// case). Fields left empty keep what the thumbnail showed before.
struct ThumbStatusDisplay {
    enum class Overlay { Keep, None, Uploading, Complete, Processing, Failure };
    enum class Band { Keep, Hidden, TapToProcess, HiddenLabelEmptied };

    Overlay overlay = Overlay::Keep;
    std::optional<bool> progressShown; // with the fraction when shown
    bool labelShown = false;
    std::string label; // when shown
    Band band = Band::Keep;
    bool supressLater = false; // "Processing..." two seconds later

    // status, progress text P ("" when none), last processing text L ("" when
    // none), busy: a project is being submitted or processed.
    static ThumbStatusDisplay forStatus(const std::string& status, const std::string& progress, const std::string& lastText,
                                        bool busy);
};

// What the workflow last said of one project's progress: the service's
// processing progress P ("0" is "In queue"), a processing text L that is
// not a percentage, and the upload fraction F.
struct ThumbProgress {
    std::string progress;
    std::string lastText;
    double fraction = 0.0;

    // The service's progress ("37") or the workflow's processing label
    // ("37%" is the progress 37; other words are shown as they are).
    void noteProcessing(const std::string& progressOrLabel);
};

// Text of the processing label after SupressProgress: a text containing
// "Processing" becomes "Processing...", others stay.
std::string supressedLabel(const std::string& label);

} // namespace tamblin::browser
