#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tamblin::reconstruct {

struct Photo {
    std::string file; // below <work>/images
    double focal35 = 0; // millimetres on a frame 36 mm along the long side; 0: unknown, estimated
};

struct Job {
    std::string work; // holds images/; everything else is made here
    std::vector<Photo> photos;
    std::string colmap = "colmap";
    int threads = 2;
    std::size_t maxFaces = 500000;
    int maxImageSize = 1600; // features are found on photos scaled down to this side
    int maxFeatures = 2048; // per photo: exhaustive matching costs their square for every pair
    int textureSize = 1024; // the viewer scales larger textures down to this
    std::size_t exhaustiveLimit = 40; // more photos are matched with their neighbours in order only
};

// Reports progress in percent and the stage's name.
using Progress = std::function<void(int percent, const std::string& stage)>;

// Reports a stage's end: its wall time and the CPU time this process and
// its children spent in it, in seconds.
using StageTimes = std::function<void(const std::string& stage, double wall, double cpu)>;

// Structure from motion, a surface from its points and a texture from the
// photos; writes <work>/result/tex.obj, tex.mtl, tex_0.jpg and cameras.txt
// (one "name x y z" line per registered photo). False with the reason in
// error when the photos do not give a model.
bool reconstruct(const Job& job, const Progress& progress, std::string* error, const StageTimes& times = {});

} // namespace tamblin::reconstruct
