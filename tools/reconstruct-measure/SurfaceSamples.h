#pragma once

#include "synth/TruthSurface.h"

#include <Eigen/Core>

#include <string>
#include <vector>

namespace tamblin::measure {

// Points of a surface with their unit normals and colours (0..255 a
// channel): the truth a reconstruction is measured against.
struct SurfaceSamples {
    std::vector<Eigen::Vector3d> points;
    std::vector<Eigen::Vector3d> normals;
    std::vector<Eigen::Vector3d> colours;
    // How far apart neighbouring samples lie.
    double spacing = 0;
};

// Reads the binary little-endian PLY tamblin-synth writes beside an object
// sequence (x y z nx ny nz as float, red green blue as uchar, in that order).
bool readSurfacePly(const std::string& path, SurfaceSamples& samples, std::string* error);

// The same samples straight from the scene generator.
SurfaceSamples fromSynth(const std::vector<synth::SurfaceSample>& samples);

} // namespace tamblin::measure
