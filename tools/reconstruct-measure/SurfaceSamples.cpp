/*
 * Loads the true surface samples, either from the binary PLY written beside a synthetic sequence
 * or straight from the generator's samples. In both cases it estimates their spacing as the median
 * nearest-neighbour distance. readSurfacePly checks the header strictly before reading any data,
 * and replaces the caller's samples only once the whole body has been read.
 */
#include "SurfaceSamples.h"

#include "PointIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tamblin::measure {

namespace {

// Returns false so callers can report and return in one statement; the message is dropped when
// error is null.
bool fail(std::string* error, const std::string& message)
{
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// Median distance from a sample to its nearest neighbour.
double medianSpacing(const std::vector<Eigen::Vector3d>& points)
{
    // Fewer than two samples have no neighbour and give 0, which measure replaces with its own
    // default.
    if (points.size() < 2) {
        return 0;
    }
    const reconstruct::PointIndex index(points);
    std::vector<double> nearest;
    // On large sets this queries roughly 2000 to 4000 samples rather than all of them: 5000 points
    // give step 2 and 2500 queries.
    const std::size_t step = std::max<std::size_t>(1, points.size() / 2000);
    for (std::size_t i = 0; i < points.size(); i += step) {
        std::vector<double> squared;
        // Asks for two neighbours because the first is the sample itself at distance 0; the second
        // is its nearest other sample.
        index.nearest(points[i], 2, &squared);
        nearest.push_back(std::sqrt(squared.back()));
    }
    // On an even count this takes the upper of the two middle values.
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<long>(nearest.size() / 2), nearest.end());
    return nearest[nearest.size() / 2];
}

} // namespace

bool readSurfacePly(const std::string& path, SurfaceSamples& samples, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail(error, "cannot open " + path);
    }
    std::string line;
    std::size_t count = 0;
    std::vector<std::string> properties;
    bool binary = false;
    // Reads header lines up to end_header; if the stream ends first, the check below fails.
    while (std::getline(in, line) && line != "end_header") {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "format") {
            words >> word;
            binary = word == "binary_little_endian";
        } else if (word == "element") {
            std::string name;
            // count comes from the vertex element line; any other element rejects the file.
            words >> name >> count;
            if (name != "vertex") {
                return fail(error, path + ": only vertices are expected, not " + name);
            }
        } else if (word == "property") {
            std::string type;
            std::string name;
            words >> type >> name;
            properties.push_back(type + " " + name);
        }
    }
    // The properties must be exactly these nine, in this order, to match the fixed record layout
    // below.
    const std::vector<std::string> expected{"float x",  "float y",   "float z",     "float nx",  "float ny",
                                            "float nz", "uchar red", "uchar green", "uchar blue"};
    if (!in || !binary || properties != expected) {
        return fail(error, path + ": not a surface sample file (binary little-endian x y z nx ny nz red green blue)");
    }
    // Each record is 27 bytes: six 4-byte floats, then three colour bytes. The records are
    // therefore not aligned, and each is copied out with memcpy.
    constexpr std::size_t kRecord = 6 * sizeof(float) + 3;
    std::string data(kRecord * count, '\0');
    // A short body fails before the caller's samples are touched.
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) {
        return fail(error, path + ": the file ends before its " + std::to_string(count) + " samples");
    }
    samples = SurfaceSamples{};
    for (std::size_t i = 0; i < count; ++i) {
        float values[6];
        std::memcpy(values, data.data() + i * kRecord, sizeof values);
        const auto* colour = reinterpret_cast<const unsigned char*>(data.data() + i * kRecord + sizeof values);
        samples.points.emplace_back(values[0], values[1], values[2]);
        samples.normals.emplace_back(values[3], values[4], values[5]);
        samples.colours.emplace_back(colour[0], colour[1], colour[2]);
    }
    samples.spacing = medianSpacing(samples.points);
    return true;
}

SurfaceSamples fromSynth(const std::vector<synth::SurfaceSample>& samples)
{
    SurfaceSamples out;
    for (const synth::SurfaceSample& sample : samples) {
        out.points.emplace_back(sample.position[0], sample.position[1], sample.position[2]);
        out.normals.emplace_back(sample.normal[0], sample.normal[1], sample.normal[2]);
        out.colours.emplace_back(sample.colour[0], sample.colour[1], sample.colour[2]);
    }
    out.spacing = medianSpacing(out.points);
    return out;
}

} // namespace tamblin::measure
