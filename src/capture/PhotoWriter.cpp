/*
 * Runs one background thread that takes queued frame copies in order, writes each as a JPEG with
 * previews and sometimes the project icon, and posts the result to an outbox. One mutex guards the
 * queue, the busy and stop flags and the outbox. One condition variable wakes both the worker and
 * waitUntilWritten. The thread starts on the first enqueue and is joined by the destructor once it
 * has drained the queue.
 */
#include "capture/PhotoWriter.h"

#include "platform/Log.h"

namespace tamblin::capture {

PhotoWriter::PhotoWriter(Notify notify) : m_notify(std::move(notify)) { }

PhotoWriter::~PhotoWriter()
{
    {
        std::lock_guard lock(imageBufferLock);
        // Set under the lock so the worker's wait predicate cannot miss it between checking and
        // sleeping.
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void PhotoWriter::enqueue(FrameCopy frame, const Settings& settings)
{
    {
        std::lock_guard lock(imageBufferLock);
        keyframeImageArray.push_back(Job{std::move(frame), settings});
        if (!m_thread.joinable()) {
            // Started under the lock, so two concurrent enqueues cannot both start a thread.
            m_thread = std::thread([this] { run(); });
        }
    }
    m_changed.notify_all();
}

std::size_t PhotoWriter::clearQueue()
{
    std::lock_guard lock(imageBufferLock);
    const std::size_t dropped = keyframeImageArray.size();
    keyframeImageArray.clear();
    // Wakes waitUntilWritten, which may now return if nothing is being written.
    m_changed.notify_all();
    return dropped;
}

void PhotoWriter::waitUntilWritten()
{
    std::unique_lock lock(imageBufferLock);
    m_changed.wait(lock, [this] { return keyframeImageArray.empty() && !m_busy; });
}

std::vector<WrittenPhoto> PhotoWriter::takeWritten()
{
    std::lock_guard lock(imageBufferLock);
    std::vector<WrittenPhoto> written;
    written.swap(m_outbox);
    return written;
}

std::size_t PhotoWriter::queuedCount()
{
    std::lock_guard lock(imageBufferLock);
    return keyframeImageArray.size() + (m_busy ? 1 : 0);
}

void PhotoWriter::run()
{
    std::unique_lock lock(imageBufferLock);
    for (;;) {
        // Queued photos are written even when stopping: quitting waits for them.
        m_changed.wait(lock, [this] { return !keyframeImageArray.empty() || m_stopping; });
        if (keyframeImageArray.empty()) {
            return;
        }
        Job job = std::move(keyframeImageArray.front());
        keyframeImageArray.pop_front();
        m_busy = true;
        // Unlocked while encoding so enqueue, clearQueue and takeWritten are not held up. m_busy
        // keeps the taken job counted by queuedCount and waitUntilWritten.
        lock.unlock();
        WrittenPhoto written = write(job);
        lock.lock();
        m_outbox.push_back(std::move(written));
        m_busy = false;
        m_changed.notify_all();
        if (m_notify) {
            // The callback runs unlocked so it can call takeWritten, which takes the same
            // non-recursive mutex.
            lock.unlock();
            m_notify();
            lock.lock();
        }
    }
}

WrittenPhoto PhotoWriter::write(const Job& job)
{
    const FrameCopy& frame = job.frame;
    WrittenPhoto written;
    written.index = frame.index;
    written.retake = frame.retake;
    written.path = frame.path;
    // BGRA bytes in memory are Qt's 32-bit ARGB on a little-endian machine.
    const QImage image(frame.bgra.data(), frame.width, frame.height, frame.bytesPerRow, QImage::Format_ARGB32_Premultiplied);
    std::string error;
    if (!writeJpegAtomically(image, frame.path, kPhotoJpegQuality, &error)) {
        platform::log::error("Photo " + frame.path + " not written: " + error);
        written.error = error;
        return written;
    }
    platform::log::info("Photo written: " + frame.path);
    written.previews = makePhotoPreviews(image, job.settings.stripHeight);
    // The icon is rewritten for every new photo, but in retake mode only for index 0. An icon
    // failure is only logged and does not mark the photo as failed.
    if (!frame.retake || frame.index == 0) {
        std::string iconError;
        if (!writeProjectIcon(written.previews, job.settings.iconSide, job.settings.projectFolder, &iconError)) {
            platform::log::error("icon.jpg not written: " + iconError);
        }
    }
    return written;
}

} // namespace tamblin::capture
