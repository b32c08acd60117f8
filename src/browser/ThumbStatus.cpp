/*
 * Maps a project's workflow status and progress text to what its thumbnail shows, and keeps the
 * progress the workflow last reported. forStatus compares the status, ignoring its case, against
 * fixed words to pick the overlay, progress bar, label and band. A status matching none of them
 * returns the default display, in which every field keeps what was shown. noteProcessing sorts a
 * workflow report into either a numeric progress or a free label, and supressedLabel shortens
 * processing labels.
 */
#include "browser/ThumbStatus.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace tamblin::browser {

namespace {

// Only the status side is lowered, so word must be written in lowercase: "Uploading" matches
// "uploading", but a word with capitals would never match. The sizes are compared first, so
// std::equal never reads past the end of other.
bool is(const std::string& status, const char* word)
{
    const std::string other(word);
    return status.size() == other.size() && std::equal(status.begin(), status.end(), other.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// The leading integer of a progress text, as the service's percentages come.
int integerValue(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

} // namespace

ThumbStatusDisplay ThumbStatusDisplay::forStatus(const std::string& status, const std::string& progress,
                                                 const std::string& lastText, bool busy)
{
    using Overlay = ThumbStatusDisplay::Overlay;
    using Band = ThumbStatusDisplay::Band;
    // Default-constructed, so an unknown status returns a display that keeps everything as it was.
    ThumbStatusDisplay shown;
    if (is(status, "to_create") || is(status, "to_upload")) {
        // While another project is busy, the band is hidden and its label emptied instead of
        // offering "Tap to Process".
        shown = {Overlay::Uploading, false, false, {}, busy ? Band::HiddenLabelEmptied : Band::TapToProcess, false};
    } else if (is(status, "created") || is(status, "uploading")) {
        shown = {Overlay::Uploading, true, false, {}, Band::Hidden, false};
    } else if (is(status, "to_download") || is(status, "downloading")) {
        shown = {Overlay::Complete, false, false, {}, Band::Hidden, false};
    } else if (is(status, "downloaded")) {
        shown = {Overlay::None, false, false, {}, Band::Hidden, false};
    } else if (is(status, "processing") || is(status, "uploaded")) {
        std::string label;
        // Only the exact text "0" means queued; "00" falls through to the percentage branch and
        // shows "0%".
        if (progress == "0") {
            label = "In queue";
        } else if (!progress.empty()) {
            char text[32];
            // strtol takes the leading integer: "37.5" shows "37%", and text that does not start
            // with a number shows "0%".
            std::snprintf(text, sizeof text, "%d%%", integerValue(progress));
            label = text;
        }
        // A non-empty last processing text always wins over the percentage.
        if (!lastText.empty()) {
            label = lastText;
        }
        // This is the only status that asks for the later "Processing..." shortening.
        shown = {Overlay::Processing, false, true, label, Band::Hidden, true};
    } else if (is(status, "error")) {
        shown = {Overlay::Failure, false, false, {}, Band::Hidden, false};
    } else if (is(status, "cannot_connect") || is(status, "processing_cannot_connect")) {
        shown = {Overlay::Processing, false, false, {}, Band::Hidden, false};
    }
    return shown;
}

void ThumbProgress::noteProcessing(const std::string& progressOrLabel)
{
    std::string number = progressOrLabel;
    // "37%" becomes "37", which is all digits, so it is stored as the progress and any older text
    // is cleared.
    if (!number.empty() && number.back() == '%') {
        number.pop_back();
    }
    // An empty report or a lone "%" leaves both fields unchanged.
    if (number.empty()) {
        return;
    }
    if (std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
        progress = number;
        lastText.clear();
    } else {
        // The original text is kept with its "%", for example "Processing 37%".
        lastText = progressOrLabel;
    }
}

std::string supressedLabel(const std::string& label)
{
    // "Processing 40%" becomes "Processing..."; the match is case-sensitive.
    return label.find("Processing") != std::string::npos ? std::string("Processing...") : label;
}

} // namespace tamblin::browser
