/*
 * Writes a synthetic sequence to a folder and describes it in JSON. writeSequence renders each
 * frame into one reused buffer and stores it as a numbered PNG. For object scenes with truth
 * enabled, it then writes the sampled surface as a PLY file. Last, it writes sequence.json, built
 * by describeSequence from the generator's options, per-frame times, attitudes, events and poses.
 */
#include "synth/SequenceWriter.h"

#include "synth/PngFile.h"
#include "synth/TruthSurface.h"

#include "platform/AtomicFile.h"
#include "platform/Failure.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tamblin::synth {

namespace {

const char* const kSurfaceFileName = "surface.ply";

nlohmann::json vec(const tracker::Vec3& v) { return {v[0], v[1], v[2]}; }

nlohmann::json matrix(const tracker::Mat3& m) { return nlohmann::json(std::vector<float>(m.begin(), m.end())); }

nlohmann::json attitudeJson(const Attitude& a)
{
    nlohmann::json json;
    // The keys name the nine entries of a.m row by row: m11, m12, m13, then m21, and so on.
    static const char* const kNames[] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
    for (std::size_t i = 0; i < 9; ++i) {
        json[kNames[i]] = a.m[i];
    }
    json["yaw"] = a.yaw;
    json["pitch"] = a.pitch;
    json["roll"] = a.roll;
    return json;
}

} // namespace

std::string frameFileName(int frame)
{
    char name[32];
    // Frames are zero-padded to five digits, as in frame_00042.png; larger numbers widen the name.
    std::snprintf(name, sizeof name, "frame_%05d.png", frame);
    return name;
}

nlohmann::json describeSequence(const SequenceGenerator& generator)
{
    const SequenceOptions& options = generator.options();
    const tracker::CameraIntrinsics& k = generator.intrinsics();
    nlohmann::json doc;
    doc["format"] = "tamblin-capture-sequence";
    doc["version"] = 1;
    doc["width"] = options.width;
    doc["height"] = options.height;
    doc["frameRate"] = options.frameRate;
    doc["pixelFormat"] = "BGRA";
    doc["intrinsics"] = {{"cx", k.cx}, {"cy", k.cy}, {"focal", k.focal}, {"aspect", k.aspect}, {"skew", k.skew}};
    doc["generator"] = {{"path", pathKindName(options.path)},
                        {"degrees", options.degrees},
                        {"distance", options.distance},
                        {"noise", options.noise},
                        {"texture", options.texture == TextureKind::Noise ? "noise" : "cells"},
                        {"scene", options.scene == SceneKind::Object ? "object" : "room"},
                        {"exposure", options.exposure},
                        {"seed", options.seed}};
    nlohmann::json frames = nlohmann::json::array();
    nlohmann::json cameras = nlohmann::json::array();
    // Camera poses are collected for every frame but are written only under groundTruth, when
    // truth is enabled.
    for (int i = 0; i < options.frames; ++i) {
        nlohmann::json frame = {{"index", i}, {"image", frameFileName(i)}, {"time", generator.time(i)}};
        if (options.withAttitude) {
            frame["attitude"] = attitudeJson(generator.attitude(i));
        }
        // A frame that is both blank and occluded is reported as blank, matching render, which
        // draws blank frames entirely grey.
        if (generator.isBlank(i)) {
            frame["event"] = "blank";
        } else if (generator.isOccluded(i)) {
            frame["event"] = "occluded";
        }
        frames.push_back(std::move(frame));
        const CameraPose pose = generator.pose(i);
        cameras.push_back({{"centre", vec(pose.centre)}, {"rotation", matrix(pose.rotation)}});
    }
    doc["frames"] = std::move(frames);
    // The stills list is always present and always empty here.
    doc["stills"] = nlohmann::json::array();
    if (options.withTruth) {
        nlohmann::json points = nlohmann::json::array();
        for (const tracker::Vec3& p : generator.scene().cornerPoints()) {
            points.push_back(vec(p));
        }
        doc["groundTruth"] = {{"cameras", std::move(cameras)}, {"scenePoints", std::move(points)}};
        if (options.scene == SceneKind::Object) {
            doc["groundTruth"]["surface"] = kSurfaceFileName;
        }
    }
    return doc;
}

bool writeSequence(const SequenceGenerator& generator, const std::string& folder, std::string* error)
{
    std::error_code ec;
    // An existing folder is not an error; only a failure reported in ec stops the write.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        return platform::fail(error, "cannot create " + folder + ": " + ec.message());
    }
    const SequenceOptions& options = generator.options();
    std::string reason;
    // One buffer of width * height * 4 bytes is reused for every frame.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height) * 4);
    for (int i = 0; i < options.frames; ++i) {
        generator.render(i, bgra.data());
        const std::string path = folder + "/" + frameFileName(i);
        if (!writePng(path, bgra.data(), options.width, options.height)) {
            return platform::fail(error, "cannot write " + path);
        }
    }
    // The surface file is written only when the description will name it: with truth enabled and
    // an object scene.
    if (options.withTruth && options.scene == SceneKind::Object
        && !writeSurfacePly(folder + "/" + kSurfaceFileName, seenSurfaceSamples(generator, kTruthSpacing, kTruthReach),
                            &reason)) {
        return platform::fail(error, "cannot write " + folder + "/" + kSurfaceFileName + ": " + reason);
    }
    // dump(1) indents the JSON by one space per level.
    const std::string description = describeSequence(generator).dump(1);
    // sequence.json is written last, after every frame and the surface file, through an atomic
    // write with mode 0644.
    if (!platform::atomic_file::write(folder + "/sequence.json", description, 0644, &reason)) {
        return platform::fail(error, "cannot write " + folder + "/sequence.json: " + reason);
    }
    return true;
}

} // namespace tamblin::synth
