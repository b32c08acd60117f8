#pragma once

#include <Eigen/Core>

#include <string>
#include <vector>

namespace tamblin::measure {

// Camera centres of the same photos in the model's frame and in the truth.
struct CentrePairs {
    std::vector<Eigen::Vector3d> model;
    std::vector<Eigen::Vector3d> truth;
};

// Pairs the worker's camera list (lines "name x y z") with the true
// cameras of a capture sequence's sequence.json, by the photos' file names
// without their extensions (a frame_00003.png uploaded as frame_00003.jpg is
// the same photo). Photos of one side without the other are left out.
bool readCentrePairs(const std::string& cameraList, const std::string& sequenceJson, CentrePairs& pairs, std::string* error);

} // namespace tamblin::measure
