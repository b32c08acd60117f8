/*
 * Reads the synthetic generator's command line into SequenceOptions. parseNumber accepts a value
 * only when the whole text is a number. parseFrameList, parsePathKind, parseTextureKind and
 * parseSceneKind each validate one flag's value. parseCommandLine walks the arguments in pairs,
 * then applies the defaults that depend on other options. Finally it checks that an output folder
 * was given.
 */
#include "synth/SequenceOptions.h"

#include "platform/Failure.h"

#include <charconv>
#include <sstream>

namespace tamblin::synth {

namespace {

template <class Number> std::optional<Number> parseNumber(const std::string& text)
{
    Number value{};
    const char* end = text.data() + text.size();
    // from_chars must consume the whole text, so an empty string, surrounding spaces, a leading
    // '+' or trailing characters all fail. A negative number fails for an unsigned type.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::set<int>> parseFrameList(const std::string& text)
{
    std::set<int> frames;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        // The search starts at index 1 so that a leading minus stays part of the first number,
        // which the check below then rejects.
        const auto dash = item.find('-', 1);
        const auto first = parseNumber<int>(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first : parseNumber<int>(item.substr(dash + 1));
        // "10-12" gives 10 and 12, and "5" gives 5 and 5. An empty item such as the middle of
        // "3,,4" fails to parse, and "7-3" is rejected because its end comes before its start.
        if (!first || !last || *first < 0 || *last < *first) {
            return std::nullopt;
        }
        // Ranges are inclusive; the set merges repeats, so "3,2-4" gives {2, 3, 4}.
        for (int f = *first; f <= *last; ++f) {
            frames.insert(f);
        }
    }
    // Text with no items, such as the empty string, gives an empty set.
    return frames;
}

std::optional<PathKind> parsePathKind(const std::string& text)
{
    // Names are matched through pathKindName, so each spelling is defined in one place.
    for (PathKind kind : {PathKind::Orbit, PathKind::Slide, PathKind::Rotate, PathKind::Still, PathKind::HandHeld}) {
        if (text == pathKindName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

const char* pathKindName(PathKind kind)
{
    switch (kind) {
    case PathKind::Orbit:
        return "orbit";
    case PathKind::Slide:
        return "slide";
    case PathKind::Rotate:
        return "rotate";
    case PathKind::Still:
        return "still";
    case PathKind::HandHeld:
        return "handheld";
    }
    // Reached only for a value outside the listed kinds.
    return "orbit";
}

std::optional<TextureKind> parseTextureKind(const std::string& text)
{
    if (text == "cells") {
        return TextureKind::Cells;
    }
    if (text == "noise") {
        return TextureKind::Noise;
    }
    return std::nullopt;
}

std::optional<SceneKind> parseSceneKind(const std::string& text)
{
    if (text == "room") {
        return SceneKind::Room;
    }
    if (text == "object") {
        return SceneKind::Object;
    }
    return std::nullopt;
}

bool parseCommandLine(const std::vector<std::string>& arguments, SequenceOptions& options, std::string& folder,
                      std::string* error)
{
    bool degreesGiven = false;
    bool textureGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // These two flags are the only ones that take no value.
        if (flag == "--no-attitude" || flag == "--no-truth") {
            (flag == "--no-attitude" ? options.withAttitude : options.withTruth) = false;
            continue;
        }
        // Every other flag consumes the next argument, so an unknown flag in last place reports a
        // missing value rather than an unknown option.
        if (i + 1 >= arguments.size()) {
            return platform::fail(error, "missing value after " + flag);
        }
        const std::string& value = arguments[++i];
        bool ok = true;
        if (flag == "--out") {
            folder = value;
        } else if (flag == "--frames") {
            const auto n = parseNumber<int>(value);
            ok = n && *n > 0;
            // The option is written even when the value is bad, but the function then returns
            // false.
            options.frames = n.value_or(0);
        } else if (flag == "--size") {
            // "640x480" splits at the x into 640 and 480. Text with no x leaves the height empty,
            // which fails, as do sizes below 16 or above 8192.
            const auto x = value.find('x');
            const auto w = parseNumber<int>(value.substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : parseNumber<int>(value.substr(x + 1));
            ok = w && h && *w >= 16 && *h >= 16 && *w <= 8192 && *h <= 8192;
            options.width = w.value_or(0);
            options.height = h.value_or(0);
        } else if (flag == "--fps") {
            const auto f = parseNumber<double>(value);
            ok = f && *f > 0.0;
            options.frameRate = f.value_or(0.0);
        } else if (flag == "--path") {
            const auto kind = parsePathKind(value);
            ok = kind.has_value();
            options.path = kind.value_or(PathKind::Orbit);
        } else if (flag == "--degrees") {
            const auto d = parseNumber<double>(value);
            ok = d.has_value();
            options.degrees = d.value_or(0.0);
            degreesGiven = true;
        } else if (flag == "--distance") {
            const auto d = parseNumber<double>(value);
            ok = d.has_value();
            options.distance = d.value_or(0.0);
        } else if (flag == "--blank" || flag == "--occlude") {
            const auto frames = parseFrameList(value);
            ok = frames.has_value();
            (flag == "--blank" ? options.blankFrames : options.occludedFrames) = frames.value_or(std::set<int>{});
        } else if (flag == "--noise") {
            const auto n = parseNumber<double>(value);
            ok = n && *n >= 0.0;
            options.noise = n.value_or(0.0);
        } else if (flag == "--texture") {
            const auto kind = parseTextureKind(value);
            ok = kind.has_value();
            options.texture = kind.value_or(TextureKind::Cells);
            textureGiven = true;
        } else if (flag == "--scene") {
            const auto kind = parseSceneKind(value);
            ok = kind.has_value();
            options.scene = kind.value_or(SceneKind::Room);
        } else if (flag == "--exposure") {
            const auto e = parseNumber<double>(value);
            // The exposure is a share of the frame interval, so it must lie in 0..1.
            ok = e && *e >= 0.0 && *e <= 1.0;
            options.exposure = e.value_or(0.0);
        } else if (flag == "--seed") {
            const auto s = parseNumber<std::uint32_t>(value);
            ok = s.has_value();
            options.seed = s.value_or(0);
        } else {
            return platform::fail(error, "unknown option " + flag);
        }
        if (!ok) {
            return platform::fail(error, "bad value for " + flag + ": " + value);
        }
    }
    // Defaults that depend on other options are applied after the loop, so flag order does not
    // matter.
    if (!degreesGiven && options.path == PathKind::Rotate) {
        options.degrees = 30.0;
    }
    // The cells repeat: structure from motion cannot tell them apart.
    if (!textureGiven && options.scene == SceneKind::Object) {
        options.texture = TextureKind::Noise;
    }
    // The folder is checked as it stands after the loop, whether it came from --out or was already
    // set by the caller.
    if (folder.empty()) {
        return platform::fail(error, "--out <folder> is required");
    }
    return true;
}

} // namespace tamblin::synth
