/*
 * Shared GStreamer helpers for the camera, video file and test pattern sources: a once-per-process
 * start of the library, a mapping of GStreamer error codes to reasons a person can read, and two
 * ways to take such a reason off a pipeline's bus. ensureStarted has to succeed before any
 * pipeline is built. takeError and waitForState both turn bus error messages into text through
 * describeError, so every source words its failures the same way.
 */
#include "platform/camera/GStreamerSupport.h"

#include <mutex>

namespace tamblin::platform::camera::gst {

bool ensureStarted(std::string* error)
{
    // call_once makes concurrent first callers wait for the single gst_init_check. The result and
    // its reason stay in function statics, so later calls never retry the start, whether it worked
    // or not, and they repeat the same answer.
    static std::once_flag once;
    static bool started = false;
    static std::string reason;
    std::call_once(once, [] {
        GError* failure = nullptr;
        started = gst_init_check(nullptr, nullptr, &failure) != FALSE;
        if (!started) {
            // failure can stay null even when the check fails, so the reason then uses a fixed
            // phrase. g_clear_error frees the GError and nulls the pointer.
            reason = std::string("GStreamer could not start: ") + (failure != nullptr ? failure->message : "no reason given");
            g_clear_error(&failure);
        }
    });
    // The reason is written only on failure. A caller passing nullptr, as elementRank does, gets
    // just the bool.
    if (!started && error != nullptr) {
        *error = reason;
    }
    return started;
}

std::string describeError(const GError* error)
{
    if (error == nullptr) {
        return "the pipeline failed";
    }
    // A GError with a null message gives an empty text, which the fallback at the end replaces
    // with a generic phrase.
    const std::string text = error->message != nullptr ? error->message : "";
    // Codes are compared only within their own domain, because equal numbers mean different things
    // in different GError domains. Any code not listed here falls through to GStreamer's own text.
    if (error->domain == GST_STREAM_ERROR) {
        switch (error->code) {
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
            return "not a video (no decoder recognises its contents)";
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            return "no installed decoder reads its video (" + text + ")";
        case GST_STREAM_ERROR_DEMUX:
        case GST_STREAM_ERROR_DECODE:
        case GST_STREAM_ERROR_FORMAT:
            return "damaged or truncated (" + text + ")";
        case GST_STREAM_ERROR_FAILED:
            return "its frames stopped (" + text + ")";
        default:
            break;
        }
    } else if (error->domain == GST_CORE_ERROR) {
        if (error->code == GST_CORE_ERROR_MISSING_PLUGIN) {
            return "no installed decoder reads its video (" + text + ")";
        }
        if (error->code == GST_CORE_ERROR_NEGOTIATION) {
            return "it offers no picture format that can be read (" + text + ")";
        }
    } else if (error->domain == GST_RESOURCE_ERROR) {
        switch (error->code) {
        case GST_RESOURCE_ERROR_BUSY:
            return "busy: another program is using it (" + text + ")";
        case GST_RESOURCE_ERROR_NOT_FOUND:
            return "not found (" + text + ")";
        case GST_RESOURCE_ERROR_OPEN_READ:
        case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
            return "could not be opened (" + text + ")";
        case GST_RESOURCE_ERROR_READ:
            return "could not be read any more (" + text + ")";
        case GST_RESOURCE_ERROR_SETTINGS:
            return "refuses the picture format (" + text + ")";
        default:
            break;
        }
    }
    // Example: an error from a domain not handled above, with message "x", returns "x". The same
    // error with no message returns "the pipeline failed".
    return text.empty() ? "the pipeline failed" : text;
}

std::optional<std::string> takeError(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    std::optional<std::string> found;
    // Every pending error message is popped, not just the first, so a later takeError or
    // waitForState does not meet stale errors. Only the first one is described and returned.
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        if (!found) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            found = describeError(error);
            g_clear_error(&error);
        }
        gst_message_unref(message);
    }
    // gst_element_get_bus returns a new reference, which is released here.
    gst_object_unref(bus);
    return found;
}

bool waitForState(GstElement* pipeline, GstState state, double timeoutSeconds, std::string* error)
{
    const GstStateChangeReturn change = gst_element_set_state(pipeline, state);
    // A synchronous failure from set_state is reported at once, using the error the element posted
    // on the bus when there is one.
    if (change == GST_STATE_CHANGE_FAILURE) {
        if (error != nullptr) {
            *error = takeError(pipeline).value_or("it could not be started");
        }
        return false;
    }
    // The bus is watched rather than the state alone: a pipeline that fails
    // while prerolling reports the error, not just a state that never comes.
    GstBus* bus = gst_element_get_bus(pipeline);
    // The deadline is in microseconds on the monotonic clock. For example, a timeout of 2.5 gives
    // now + 2,500,000.
    const gint64 deadline = g_get_monotonic_time() + gint64(timeoutSeconds * 1e6);
    bool reached = false;
    std::optional<std::string> failure;
    // Each pass waits at most 50 ms for a bus message and then polls the state without blocking.
    // The deadline is therefore checked at least every 50 ms, and a state that is reached without
    // any message is still noticed.
    while (!reached && !failure && g_get_monotonic_time() < deadline) {
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, 50 * GST_MSECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS));
        if (message != nullptr) {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError* parsed = nullptr;
                gst_message_parse_error(message, &parsed, nullptr);
                failure = describeError(parsed);
                g_clear_error(&parsed);
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                // An end-of-stream while starting means the pipeline ran dry before it delivered a
                // single frame.
                failure = "it holds no frames";
            }
            gst_message_unref(message);
        }
        GstState current = GST_STATE_VOID_PENDING;
        const GstStateChangeReturn now = gst_element_get_state(pipeline, &current, nullptr, 0);
        // Live sources answer NO_PREROLL on their way to PAUSED, so that counts as reached.
        // Otherwise the change must have settled and the current state must equal the target.
        reached = now == GST_STATE_CHANGE_NO_PREROLL || (now == GST_STATE_CHANGE_SUCCESS && current == state);
    }
    gst_object_unref(bus);
    if (failure || !reached) {
        if (error != nullptr) {
            *error = failure.value_or("it did not start within " + std::to_string(int(timeoutSeconds)) + " s");
        }
        return false;
    }
    return true;
}

} // namespace tamblin::platform::camera::gst
