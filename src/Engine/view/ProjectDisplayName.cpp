/*
 * Turns a project folder name into the title a person reads. A name that wholly matches the
 * capture time-stamp pattern with a month from 1 to 12 becomes a dated "Capture of ..." title. Any
 * other name is copied with each underscore made a space and a space put where a lowercase letter
 * is followed by an uppercase one.
 */
#include "Engine/view/ProjectDisplayName.h"

#include <cctype>
#include <cstdio>
#include <regex>

namespace tamblin::engine {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching std::isupper and std::islower as
// negative values, which the standard library leaves undefined.
bool isUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool isLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }

} // namespace

std::string projectDisplayName(const std::string& folderName)
{
    // A capture's folder is named after the moment it began (a second
    // capture in the same second gets "_2").
    static const std::regex stamp(R"((\d{4})_(\d{2})_(\d{2})_(\d{2})_(\d{2})_(\d{2})(?:_(\d+))?)");
    std::smatch parts;
    // regex_match needs the whole name to fit, so "x2026_12_13_19_30_05" is only spaced. Example:
    // "2026_12_13_19_30_05_2" becomes "Capture of 13 Dec 2026, 19:30 (2)"; stoi turns a day of
    // "05" into "5", and the seconds are dropped.
    if (std::regex_match(folderName, parts, stamp)) {
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const int month = std::stoi(parts[2].str());
        // A month of 00 or 13 falls through to the spacing below, so "2026_13_01_10_00_00" becomes
        // "2026 13 01 10 00 00".
        if (month >= 1 && month <= 12) {
            std::string name = "Capture of " + std::to_string(std::stoi(parts[3].str())) + " " + kMonths[month - 1] + " "
                + parts[1].str() + ", " + parts[4].str() + ":" + parts[5].str();
            if (parts[7].matched) {
                name += " (" + parts[7].str() + ")";
            }
            return name;
        }
    }
    std::string name;
    for (std::size_t i = 0; i < folderName.size(); ++i) {
        const char c = folderName[i];
        if (c == '_') {
            name += ' ';
            continue;
        }
        // Only a lowercase-to-uppercase step adds a space: "BestTrex" gives "Best Trex", while
        // "HTML" and "v2X" stay as they are because neither has a lowercase letter before the
        // capital.
        if (i > 0 && isUpper(c) && isLower(folderName[i - 1])) {
            name += ' ';
        }
        name += c;
    }
    return name;
}

} // namespace tamblin::engine
