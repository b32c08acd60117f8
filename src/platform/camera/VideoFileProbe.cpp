// What a video file holds, asked of GStreamer's discoverer before a
// pipeline plays it: the bad-input cases get their reason here, where the
// whole file is looked at, rather than as a stalled pipeline later.
#include "platform/camera/GStreamerSource.h"
#include "platform/camera/GStreamerSupport.h"

#include <gst/pbutils/pbutils.h>

#include <filesystem>
#include <memory>

namespace tamblin::platform::camera {

namespace {

// Reading a sound header and the first picture takes well under a second;
// a file that gives none in this time is damaged (a cut MP4 without its
// index stalls the discoverer rather than failing).
constexpr GstClockTime kDiscoveryTimeoutSeconds = 5;

// Unrefs a GObject-derived pointer when a GObjectPtr goes out of scope. A null pointer is skipped,
// so a failed constructor's result needs no special case.
template <typename T> struct GObjectReleaser {
    void operator()(T* object) const
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectReleaser<T>>;

// Prefixes the reason with the path. Callers here ignore the returned false and return none
// themselves.
bool fail(const std::string& path, const std::string& reason, std::string* error)
{
    if (error != nullptr) {
        *error = path + ": " + reason;
    }
    return false;
}

// The name a person knows for the missing decoder, from the installer
// detail "gstreamer|1.0|app|H.265 (Main Profile) decoder|decoder-video/...".
std::string missingDecoders(const GstDiscovererInfo* info)
{
    std::string names;
    const gchar** details = gst_discoverer_info_get_missing_elements_installer_details(info);
    for (int i = 0; details != nullptr && details[i] != nullptr; ++i) {
        std::string detail = details[i];
        std::size_t start = 0;
        // The loop moves start just past the third '|', and the name runs to the fourth '|' or to
        // the end. For example, "a|b|c|Name|d" gives "Name", while a detail with fewer than three
        // bars keeps the whole string.
        for (int field = 0; field < 3 && start != std::string::npos; ++field) {
            start = detail.find('|', start);
            start = start == std::string::npos ? start : start + 1;
        }
        const std::size_t end = start == std::string::npos ? start : detail.find('|', start);
        const std::string name = start == std::string::npos ? detail : detail.substr(start, end - start);
        names += (names.empty() ? "" : ", ") + name;
    }
    // Several missing decoders are joined with ", ". When none is named, the text reads "a
    // decoder".
    return names.empty() ? "a decoder" : names;
}

// Turns of the picture the container asks for: "rotate-90" and friends.
int quarterTurns(const GstTagList* tags)
{
    gchar* orientation = nullptr;
    if (tags == nullptr || gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &orientation) == FALSE) {
        return 0;
    }
    const std::string value = orientation;
    // gst_tag_list_get_string hands back a copy that the caller must free, so it is freed after
    // being copied into value.
    g_free(orientation);
    // Only the parity of the turns matters to the caller: 90 and 270, flipped or not, swap width
    // and height. rotate-180, plain flips and unknown values count as 0.
    return value == "rotate-90" || value == "flip-rotate-90" ? 1 : value == "rotate-270" || value == "flip-rotate-270" ? 3 : 0;
}

} // namespace

std::optional<VideoFileInfo> probeVideoFile(const std::string& path, std::string* error)
{
    std::error_code status;
    // Passing status makes the filesystem calls report errors instead of throwing. A path that
    // cannot be examined counts as not a regular file.
    if (!std::filesystem::is_regular_file(path, status)) {
        fail(path, std::filesystem::exists(path, status) ? "not a file" : "no such file", error);
        return std::nullopt;
    }
    // An empty file gets its own reason here, before GStreamer is started at all.
    if (std::filesystem::file_size(path, status) == 0) {
        fail(path, "the file is empty (0 bytes)", error);
        return std::nullopt;
    }
    std::string reason;
    if (!gst::ensureStarted(&reason)) {
        fail(path, reason, error);
        return std::nullopt;
    }
    GError* failure = nullptr;
    // The discoverer's timeout is in nanoseconds, so 5 * GST_SECOND is 5,000,000,000.
    GObjectPtr<GstDiscoverer> discoverer(gst_discoverer_new(kDiscoveryTimeoutSeconds * GST_SECOND, &failure));
    if (!discoverer) {
        fail(path, std::string("the video reader could not start: ") + (failure != nullptr ? failure->message : ""), error);
        g_clear_error(&failure);
        return std::nullopt;
    }
    // The discoverer takes a URI, built from the absolute path. The returned string is freed right
    // after the discovery call.
    gchar* uri = gst_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr);
    GObjectPtr<GstDiscovererInfo> info(gst_discoverer_discover_uri(discoverer.get(), uri, &failure));
    g_free(uri);
    if (!info) {
        fail(path, gst::describeError(failure), error);
        g_clear_error(&failure);
        return std::nullopt;
    }
    const GstDiscovererResult result = gst_discoverer_info_get_result(info.get());
    // Missing plugins are checked before the general non-OK case so that the reason names the
    // decoders. failure may be set on this path too, so it is freed.
    if (result == GST_DISCOVERER_MISSING_PLUGINS) {
        fail(path, "no installed decoder reads it (missing: " + missingDecoders(info.get()) + ")", error);
        g_clear_error(&failure);
        return std::nullopt;
    }
    if (result != GST_DISCOVERER_OK) {
        fail(path,
             result == GST_DISCOVERER_TIMEOUT ? "damaged or truncated (no picture could be read from it)"
                                              : gst::describeError(failure),
             error);
        g_clear_error(&failure);
        return std::nullopt;
    }
    g_clear_error(&failure);

    // The list holds references the caller owns. It is freed once, after the branches below, on
    // every path that reaches them.
    GList* streams = gst_discoverer_info_get_video_streams(info.get());
    GstDiscovererVideoInfo* video = nullptr;
    // Only the first video stream is used. The loop ends as soon as video is set.
    for (GList* item = streams; item != nullptr && video == nullptr; item = item->next) {
        video = GST_DISCOVERER_VIDEO_INFO(item->data);
    }
    std::optional<VideoFileInfo> found;
    if (video == nullptr) {
        fail(path, "it has no video track", error);
    } else if (gst_discoverer_video_info_is_image(video) != FALSE) {
        fail(path, "a still image, not a video (import it as a photo)", error);
    } else {
        VideoFileInfo description;
        // With an odd number of quarter turns the size is swapped to describe the upright picture.
        // For example, a 1920x1080 stream tagged rotate-90 gives 1080x1920.
        const bool sideways = quarterTurns(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(video))) % 2 == 1;
        const int width = int(gst_discoverer_video_info_get_width(video));
        const int height = int(gst_discoverer_video_info_get_height(video));
        description.width = sideways ? height : width;
        description.height = sideways ? width : height;
        const guint num = gst_discoverer_video_info_get_framerate_num(video);
        const guint den = gst_discoverer_video_info_get_framerate_denom(video);
        // A zero numerator or denominator falls back to 30 frames per second. A rate of 30000/1001
        // gives about 29.97.
        description.frameRate = num > 0 && den > 0 ? double(num) / double(den) : 30.0;
        // The duration is converted from nanoseconds to seconds, so 90,000,000,000 ns reads 90.0.
        description.duration = double(gst_discoverer_info_get_duration(info.get())) / double(GST_SECOND);
        // get_caps returns a reference that is unreffed here, and the codec description is a new
        // string that is freed after copying.
        if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(video))) {
            gchar* codec = gst_pb_utils_get_codec_description(caps);
            description.codec = codec != nullptr ? codec : "";
            g_free(codec);
            gst_caps_unref(caps);
        }
        // A track that reports a zero size is refused even though discovery succeeded.
        if (description.width <= 0 || description.height <= 0) {
            fail(path, "its video track has no picture size", error);
        } else {
            found = description;
        }
    }
    gst_discoverer_stream_info_list_free(streams);
    return found;
}

int elementRank(const std::string& element)
{
    // When GStreamer cannot start this answers -1, the same as for an element that is not
    // installed.
    if (!gst::ensureStarted(nullptr)) {
        return -1;
    }
    // The lookup returns a new reference, which is released after the rank is read.
    GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), element.c_str());
    if (feature == nullptr) {
        return -1;
    }
    const int rank = int(gst_plugin_feature_get_rank(feature));
    gst_object_unref(feature);
    return rank;
}

void setElementRank(const std::string& element, int rank)
{
    if (!gst::ensureStarted(nullptr)) {
        return;
    }
    // The rank changes in the process-wide registry, so it applies to every pipeline and discovery
    // that chooses elements by rank afterwards. An unknown element is ignored.
    if (GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), element.c_str())) {
        gst_plugin_feature_set_rank(feature, guint(rank));
        gst_object_unref(feature);
    }
}

} // namespace tamblin::platform::camera
