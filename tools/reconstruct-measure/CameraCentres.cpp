/*
 * Reads true camera centres from a capture sequence's JSON, keyed by image stem, then reads "name
 * x y z" lines from a camera list and pairs each listed centre with the true one of the same stem.
 * On any failure it returns false, with a message if asked.
 */
#include "CameraCentres.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tamblin::measure {

namespace {

// Always returns false, so callers can return its result directly.
bool fail(std::string* error, const std::string& message)
{
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// "dir/img_01.jpg" gives "img_01", so the two files may differ in directory and extension.
std::string stem(const std::string& name) { return std::filesystem::path(name).stem().string(); }

} // namespace

bool readCentrePairs(const std::string& cameraList, const std::string& sequenceJson, CentrePairs& pairs, std::string* error)
{
    std::ifstream sequenceFile(sequenceJson);
    const nlohmann::json sequence = nlohmann::json::parse(sequenceFile, nullptr, false);
    if (sequence.is_discarded() || !sequence.contains("frames") || !sequence.contains("groundTruth")) {
        return fail(error, sequenceJson + ": not a capture sequence with its ground truth");
    }
    const nlohmann::json& frames = sequence["frames"];
    const nlohmann::json& cameras = sequence["groundTruth"]["cameras"];
    std::map<std::string, Eigen::Vector3d> truth;
    // Stops at the shorter of the two arrays; a repeated stem keeps its last centre.
    for (std::size_t i = 0; i < frames.size() && i < cameras.size(); ++i) {
        const nlohmann::json& centre = cameras[i]["centre"];
        if (!frames[i]["image"].is_string() || !centre.is_array() || centre.size() != 3) {
            return fail(error, sequenceJson + ": frame " + std::to_string(i) + " has no image or camera centre");
        }
        truth[stem(frames[i]["image"].get<std::string>())]
            = Eigen::Vector3d(centre[0].get<double>(), centre[1].get<double>(), centre[2].get<double>());
    }
    std::ifstream list(cameraList);
    if (!list) {
        return fail(error, "cannot open " + cameraList);
    }
    // Cleared only once both inputs have opened; a bad line later leaves the pairs filled so far.
    pairs = CentrePairs{};
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string name;
        Eigen::Vector3d centre;
        if (!(words >> name >> centre.x() >> centre.y() >> centre.z())) {
            return fail(error, cameraList + ": not a \"name x y z\" line: " + line);
        }
        const auto found = truth.find(stem(name));
        // Unknown names are skipped, so model and truth stay index-aligned.
        if (found != truth.end()) {
            pairs.model.push_back(centre);
            pairs.truth.push_back(found->second);
        }
    }
    return true;
}

} // namespace tamblin::measure
