#pragma once

#include "capture/PhotoFiles.h"

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tamblin::capture {

// A copy of one video frame waiting to become a photo, with everything the
// writer needs to know about it at the moment it was taken.
struct FrameCopy {
    int index = 0; // the photo's number, and its place in retake mode
    bool retake = false;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::string path; // where the JPEG goes
    std::vector<std::uint8_t> bgra;
};

// A photo the writer has finished (or failed to write).
struct WrittenPhoto {
    int index = 0;
    bool retake = false;
    std::string path;
    PhotoPreviews previews;
    std::optional<std::string> error; // set when the JPEG could not be written
};

// Writes the capture's frame copies as photos off the frame path: encodes
// the JPEG (through a temporary file and a rename), makes the thumbnail and
// review image and rewrites "icon.jpg". Frames are taken strictly in the
// order they came. The writer owns its thread: waitUntilWritten() returns
// once every queued photo is on disk, and destruction waits for them too, so
// leaving the screen or quitting never loses or truncates a photo.
class PhotoWriter {
public:
    struct Settings {
        std::string projectFolder;
        int stripHeight = 110;
        int iconSide = kTabletIconSide;
    };
    // Called on the writer's thread after each photo has been put in the
    // outbox; the owner collects results with takeWritten().
    using Notify = std::function<void()>;

    explicit PhotoWriter(Notify notify);
    ~PhotoWriter();
    PhotoWriter(const PhotoWriter&) = delete;
    PhotoWriter& operator=(const PhotoWriter&) = delete;

    // Queues a frame copy (under imageBufferLock) and wakes the writer.
    void enqueue(FrameCopy frame, const Settings& settings);
    // Forgets frame copies the writer has not taken yet; answers how many.
    std::size_t clearQueue();
    // Blocks until no frame copy is queued or being written.
    void waitUntilWritten();
    // Finished photos in the order they were queued, removed from the outbox.
    std::vector<WrittenPhoto> takeWritten();
    std::size_t queuedCount();

private:
    struct Job {
        FrameCopy frame;
        Settings settings;
    };
    void run();
    static WrittenPhoto write(const Job& job);

    Notify m_notify;
    std::mutex imageBufferLock;
    std::condition_variable m_changed;
    std::deque<Job> keyframeImageArray;
    bool m_busy = false;
    bool m_stopping = false;
    std::vector<WrittenPhoto> m_outbox;
    std::thread m_thread;
};

} // namespace tamblin::capture
