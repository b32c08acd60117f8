/*
 * Validates and reads a capture sequence's JSON description into SequenceDescription without
 * letting the JSON library throw. parse checks the format and version header, then reads the
 * picture size, frame rate, frames and stills, in that order, through small readers. Each reader
 * reports a message through fail naming the offending key path, such as frames[2].time, and parse
 * returns none on the first reader that does not succeed. Absent optional values take fallbacks,
 * while present values of the wrong type are refused.
 */
#include "platform/camera/SequenceDescription.h"

#include "platform/Failure.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tamblin::platform::camera {

namespace {

using Json = nlohmann::json;

// Every read checks the type first: the JSON library throws on a value of
// another type, and nothing it throws may leave this reader.

bool failExpecting(std::string* error, const std::string& where, const std::string& expectation)
{
    // Example: where "width" and expectation "a whole number from 1 to 16384" produce the message
    // "width" must be a whole number from 1 to 16384, key quoted.
    return fail(error, "\"" + where + "\" must be " + expectation);
}

// A finite number; the fallback when the key is absent.
bool readNumber(const Json& object, const char* key, const std::string& where, double fallback, double& out, std::string* error)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        out = fallback;
        return true;
    }
    // get<double> runs only after is_number, so it cannot throw. is_number accepts both integers
    // and floats. isfinite refuses any non-finite double.
    if (!found->is_number() || !std::isfinite(found->get<double>())) {
        return failExpecting(error, where, "a number");
    }
    out = found->get<double>();
    return true;
}

bool readSide(const Json& object, const char* key, int& out, std::string* error)
{
    const auto found = object.find(key);
    // A missing or non-numeric side reads as 0, which the range check refuses, so absence and a
    // wrong type share one message.
    const double value = found != object.end() && found->is_number() ? found->get<double>() : 0.0;
    const std::string range = "a whole number from 1 to " + std::to_string(SequenceDescription::kMaxSide);
    // The check is negated so any value outside 1..kMaxSide fails, and floor rejects fractions.
    // For example, 640 passes, while 0, 640.5 and 20000 fail.
    if (!(value >= 1 && value <= SequenceDescription::kMaxSide) || std::floor(value) != value) {
        return failExpecting(error, key, range);
    }
    out = static_cast<int>(value);
    return true;
}

// An image named by the description must be a file of the sequence folder.
bool readImage(const Json& entry, const std::string& where, std::string& out, std::string* error)
{
    const auto found = entry.find("image");
    if (found == entry.end() || !found->is_string()) {
        return failExpecting(error, where, "the name of an image in the folder");
    }
    out = found->get<std::string>();
    // Refusing an empty name, ".", ".." and any '/' keeps the name a single entry of the sequence
    // folder. For example, "../x.png" and "a/b.png" are refused.
    if (out.empty() || out == "." || out == ".." || out.find('/') != std::string::npos) {
        return failExpecting(error, where, "the name of an image in the folder");
    }
    return true;
}

// None when absent, null, or without a matrix (the sensor gave nothing).
bool readAttitude(const Json& frame, const std::string& where, std::optional<Attitude>& out, std::string* error)
{
    // out is cleared first, so an earlier value never survives an entry that has no attitude.
    out.reset();
    const auto found = frame.find("attitude");
    if (found == frame.end() || found->is_null()) {
        return true;
    }
    if (!found->is_object()) {
        return failExpecting(error, where, "an object");
    }
    // An attitude object without m11 counts as no reading, the same as null. Once m11 is present,
    // any of the other matrix entries or angles that are missing fall back to 0.
    if (!found->contains("m11")) {
        return true;
    }
    // The entries are stored into attitude.m in the listed order, m11 at index 0 through m33 at
    // index 8.
    static constexpr const char* kNames[9] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
    Attitude attitude;
    for (std::size_t i = 0; i < 9; ++i) {
        if (!readNumber(*found, kNames[i], where + "." + kNames[i], 0, attitude.m[i], error)) {
            return false;
        }
    }
    if (!readNumber(*found, "yaw", where + ".yaw", 0, attitude.yaw, error)
        || !readNumber(*found, "pitch", where + ".pitch", 0, attitude.pitch, error)
        || !readNumber(*found, "roll", where + ".roll", 0, attitude.roll, error)) {
        return false;
    }
    out = attitude;
    return true;
}

// The array under the key (none when absent), each entry an object.
bool readEntries(const Json& description, const char* key, const Json*& out, std::string* error)
{
    static const Json kEmpty = Json::array();
    const auto found = description.find(key);
    // An absent key points at a shared static empty array, so callers see zero entries without a
    // special case, and the pointer stays valid after return.
    out = found == description.end() ? &kEmpty : &*found;
    if (!out->is_array()) {
        return failExpecting(error, key, "an array");
    }
    // All entries are checked to be objects before any is read, so the error names the first entry
    // that is not an object.
    for (std::size_t i = 0; i < out->size(); ++i) {
        if (!(*out)[i].is_object()) {
            return failExpecting(error, std::string(key) + "[" + std::to_string(i) + "]", "an object");
        }
    }
    return true;
}

bool readFrames(const Json& description, std::vector<SequenceDescription::Frame>& frames, std::string* error)
{
    const Json* entries = nullptr;
    if (!readEntries(description, "frames", entries, error)) {
        return false;
    }
    // The size is known up front, so reserving avoids regrowth. Stills are fewer and skip this.
    frames.reserve(entries->size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Json& entry = (*entries)[i];
        const std::string where = "frames[" + std::to_string(i) + "]";
        SequenceDescription::Frame frame;
        if (!readImage(entry, where + ".image", frame.image, error)
            || !readNumber(entry, "time", where + ".time", 0, frame.time, error)
            || !readAttitude(entry, where + ".attitude", frame.attitude, error)) {
            return false;
        }
        frames.push_back(std::move(frame));
    }
    return true;
}

bool readStills(const Json& description, std::vector<SequenceDescription::Still>& stills, std::string* error)
{
    const Json* entries = nullptr;
    if (!readEntries(description, "stills", entries, error)) {
        return false;
    }
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Json& entry = (*entries)[i];
        const std::string where = "stills[" + std::to_string(i) + "]";
        SequenceDescription::Still still;
        if (!readImage(entry, where + ".image", still.image, error)
            || !readNumber(entry, "time", where + ".time", 0, still.time, error)) {
            return false;
        }
        stills.push_back(std::move(still));
    }
    return true;
}

} // namespace

std::optional<SequenceDescription> SequenceDescription::parse(std::string_view text, std::string* error)
{
    // With exceptions off, bad syntax yields a discarded value instead of a throw.
    const Json description = Json::parse(text, nullptr, false);
    if (description.is_discarded() || !description.is_object()) {
        if (error != nullptr) {
            *error = "not a JSON object";
        }
        return std::nullopt;
    }
    const auto format = description.find("format");
    const auto version = description.find("version");
    // Comparing json values with == does not throw on other types. A version of 1.0 compares equal
    // to 1 and is accepted.
    if (format == description.end() || *format != "tamblin-capture-sequence" || version == description.end()
        || !version->is_number() || *version != 1) {
        if (error != nullptr) {
            *error = "not a capture sequence of version 1";
        }
        return std::nullopt;
    }
    SequenceDescription result;
    if (!readSide(description, "width", result.width, error) || !readSide(description, "height", result.height, error)
        || !readNumber(description, "frameRate", "frameRate", 30, result.frameRate, error)) {
        return std::nullopt;
    }
    // readNumber only ensures the value is finite, so the range is checked here. 0, negatives and
    // 1000.5 are refused, and 1000 is accepted.
    if (!(result.frameRate > 0 && result.frameRate <= kMaxFrameRate)) {
        failExpecting(error, "frameRate", "above 0 and at most " + std::to_string(static_cast<int>(kMaxFrameRate)));
        return std::nullopt;
    }
    // Frames are read before stills, so when both are bad only the frames error is reported.
    if (!readFrames(description, result.frames, error) || !readStills(description, result.stills, error)) {
        return std::nullopt;
    }
    return result;
}

} // namespace tamblin::platform::camera
